// The stand-in tools run once per command line, hundreds of times in a test run; the leak
// check at every exit would cost more than the command. They are test tools, not code under
// test, so sanitized builds skip it for them.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
