#pragma once

// Crash reporting. Until start-up gives it a job these calls do nothing and report success (0).
namespace crashrpt {

// Installs the per-thread crash handlers for the calling thread.
int installToCurrentThread();
// Removes what installToCurrentThread installed for the calling thread.
int uninstallFromCurrentThread();

} // namespace crashrpt
