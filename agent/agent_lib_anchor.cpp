// Keeps the agent library non-empty while the tree grows.
namespace {
[[maybe_unused]] const int agent_lib_anchor = 0;
}
