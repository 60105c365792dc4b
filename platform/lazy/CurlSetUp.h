#pragma once
// libcurl's process-wide set-up (curl_global_init with the default flags), done once by the
// first request that needs a handle: libcurl is loaded then, not when a client is made.
void curlGlobalInitOnce();
