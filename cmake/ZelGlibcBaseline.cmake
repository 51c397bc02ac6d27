# The oldest glibc the shipped Linux plug-ins load with: the Zig toolchains link against this release's
# symbol versions, and the tests fail a shipped library that asks for a later one.
set(ZEL_GLIBC_BASELINE 2.28)
