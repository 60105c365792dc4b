#pragma once
// ALSA's library writes its own complaints (a card it cannot open, a plug-in it lacks) to the
// terminal. The studio's log takes them instead, once per distinct text, so that a support log
// holds them and the user's terminal does not.

// Installs the handler; every call after the first does nothing. Call before any ALSA use.
void routeAlsaMessagesToLog();
