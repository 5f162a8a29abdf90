#include "util/object.h"

#include <map>
#include <new>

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

[[maybe_unused]] const int registeredObject = Object::Register();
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
    stream.ReadString(name_);
}

ObjectStream& Object::Write(ObjectStream& stream) const
{
    stream.WriteString(GetClass()->name);
    stream.WriteString(name_);
    return stream;
}

int Object::GetMemorySize() const
{
    return static_cast<int>(name_.size()) + 36;
}

int Object::GetSerializedSize() const
{
    return static_cast<int>(std::char_traits<char>::length(GetClass()->name) + name_.size()) + 8;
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
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second.factory;
}

ObjectCreator ClassRegistry::FindCreator(std::string_view name)
{
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second.creator;
}

std::vector<std::string> ClassRegistry::Keys()
{
    std::vector<std::string> keys;
    for (const auto& [name, entry] : Registry()) keys.push_back(name);
    return keys;
}

}  // namespace HB_Util
