// Built in only with VELMORA_SANITIZE. LeakSanitizer reads these at start.

extern "C" const char* __asan_default_options() {
  // Full stacks, so that a suppression matches the library that leaked.
  return "fast_unwind_on_malloc=0:detect_leaks=1";
}

extern "C" const char* __lsan_default_suppressions() {
  // Caches the toolkit's libraries keep for the life of the process and never
  // free at exit (about 19 KB in every process that opens the display). The
  // toolkit itself (libgtk-3, libgdk-3) is not suppressed: that would hide
  // leaked widgets of the program's own.
  return
      // font configuration and matched-font caches
      "leak:libfontconfig.so\n"
      // font maps and shaping caches
      "leak:libpango-1.0.so\n"
      "leak:libpangoft2-1.0.so\n"
      // the accessibility bridge's connection and its registered names
      "leak:libdbus-1.so\n"
      "leak:libatk-bridge-2.0.so\n"
      // the XML parser under fontconfig's configuration files
      "leak:libexpat.so\n"
      // GIO's MIME database, loaded when the file chooser first guesses a
      // file's type and kept for the process
      "leak:g_content_type_guess\n"
      // the file chooser's list loses the texts it makes for the cells it
      // draws (a file's size, type, folder); the program's own lists keep
      // their texts in their models
      "leak:gtk_cell_area_apply_attributes\n"
      // blocks that libraries' constructors take before main (GLib's first
      // quark table); they live as long as the process
      "leak:_dl_init\n";
}
