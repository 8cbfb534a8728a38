// The shared library's own translation unit: its start and end when it is
// loaded and unloaded. The exports live in the internal archive, which is
// linked in whole.
namespace {

[[gnu::constructor]] void libraryLoaded() {}

[[gnu::destructor]] void libraryUnloaded() {}

}  // namespace
