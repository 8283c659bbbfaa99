// Built into the programs in the sanitizer build only. The window module's libraries, loaded
// with dlopen, keep their thread-local data in dynamically allocated blocks; AddressSanitizer's
// tracking of those blocks misreads them with this glibc and crashes the leak check at exit. The
// leak check goes without them: what those libraries hold is the toolkit's, whose leaks are
// suppressed anyway. Settings in ASAN_OPTIONS still come after these.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
