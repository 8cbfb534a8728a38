// The shared library's own translation unit; the exports live in the internal
// archive, which is linked in whole.
