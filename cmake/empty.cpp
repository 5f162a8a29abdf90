// Keeps a platform library valid before its first source file lands.
namespace
{
[[maybe_unused]] int unused = 0;
}
