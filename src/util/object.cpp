#include "util/object.h"

#include <cstdio>
#include <map>
#include <new>

#include "platform/sys/diag.h"

#include "util/archive.h"
#include "util/object_stream.h"

namespace HB_Util
{
namespace
{
struct RegistryEntry
{
    ObjectFactory factory;
    ObjectCreator creator;
};

// Created by the first Register call, wherever static initialisation starts.
std::map<std::string, RegistryEntry, std::less<>>& Registry()
{
    static std::map<std::string, RegistryEntry, std::less<>> registry;
    return registry;
}
}  // namespace

const ClassDescriptor Object::ClassInfo{nullptr, "Object"};

int Object::Register()
{
    return ClassRegistry::Register(ClassInfo.name, &Object::Factory, nullptr);
}

Object* Object::Factory(ObjectStream&)
{
    return nullptr;  // abstract
}

Object::~Object() = default;

Object* Object::Find(std::string_view name)
{
    return name == name_ ? this : nullptr;
}

void Object::Read(ObjectStream& stream)
{
    ReadFields(*this, stream);
}

ObjectStream& Object::Write(ObjectStream& stream) const
{
    return WriteFields(*this, stream);
}

int Object::GetMemorySize() const
{
    return static_cast<int>(name_.size()) + 36;
}

int Object::GetSerializedSize() const
{
    return SizeOfFields(*this);
}

void Object::FeedHash(StateHash& hash) const
{
    HashFields(*this, hash);
}

void Object::Release()
{
    if (--refCount_ <= 0) delete this;
}

bool Object::IsKindOf(const ClassDescriptor* descriptor) const
{
    for (const ClassDescriptor* d = GetClass(); d; d = d->parent)
    {
        if (d == descriptor) return true;
    }
    return false;
}

int ClassRegistry::Register(std::string_view name, ObjectFactory factory, ObjectCreator creator)
{
    Registry().try_emplace(std::string(name), RegistryEntry{factory, creator});
    return 0;
}

ObjectFactory ClassRegistry::FindFactory(std::string_view name)
{
    const auto& registry = Registry();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second.factory;
}

ObjectCreator ClassRegistry::FindCreator(std::string_view name)
{
    const auto& registry = Registry();
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second.creator;
}

void ClassRegistry::ReportUnknown(std::string_view reader, std::string_view name)
{
    constexpr std::size_t kShown = 64;
    std::string shown;
    for (char c : name.substr(0, kShown))
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"')
        {
            shown += c;
        }
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    if (name.size() > kShown) shown += "...";
    sys::DebugOut(std::string(reader) + "() - unknown class name \"" + shown + "\"\n");
}

std::vector<std::string> ClassRegistry::Keys()
{
    std::vector<std::string> keys;
    for (const auto& [name, entry] : Registry()) keys.push_back(name);
    return keys;
}

}  // namespace HB_Util
