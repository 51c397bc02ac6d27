/* Runs the destructors a plug-in library registered (its static objects') when a host unloads it, as the
 * startup files of GCC do: Zig links a shared library without them, so that those destructors would stay
 * registered and run at the host's exit, after the library's code is gone. Linked into every plug-in of
 * the Zig Linux builds (zel_link_elf_plugin). */
extern void __cxa_finalize(void* dso);
extern void* __dso_handle;

__attribute__((destructor, used)) static void zel_finalize_library(void) { __cxa_finalize(&__dso_handle); }
