// Built into the web tests under AddressSanitizer only.
//
// GLib's constructor makes its first table of quarks; once GStreamer's quarks outgrow it,
// GLib replaces it and leaves the old one to readers that may still hold it, so the leak
// checker finds it unreferenced. GLib has no frame pointers: only a full unwind shows
// that it was allocated while the library loaded, which is what the suppression names.

extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\n";
}
