#pragma once
// The streamable, reference-counted object base, per-class descriptors, the
// class registry that turns a stream's class name into a new object, and the
// intrusive pointer RefPtr.
//
// Ownership: a new object has count 0 and belongs to its creator until a
// RefPtr or an ObjectStream takes it; the last Release deletes it. Counts are
// plain integers: objects stay on one thread.
// Errors: lookups return null; nothing throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HB_Util
{

class Object;
class ObjectStream;
class StateHash;

// One static record per class: the parent's descriptor and the bare class name
// written to streams. Constant-initialised, so usable during static start-up.
struct ClassDescriptor
{
    const ClassDescriptor* parent;
    const char* name;

    constexpr ClassDescriptor(const ClassDescriptor* parentClass, const char* className)
        : parent(parentClass), name(className)
    {
    }
    ClassDescriptor(const ClassDescriptor&) = delete;
    ClassDescriptor& operator=(const ClassDescriptor&) = delete;
};

// Creates an object of its class from the stream (cursor just after the class
// name) and lets it Read its fields; null for abstract classes or no memory.
using ObjectFactory = Object* (*)(ObjectStream&);
// Creates an object with the class's defaults, without reading (null for abstract classes).
using ObjectCreator = Object* (*)();

class Object
{
public:
    static const ClassDescriptor ClassInfo;
    static int Register();
    static Object* Factory(ObjectStream& stream);

    Object() = default;
    Object(const Object& other) : name_(other.name_) {}  // a copy starts unowned
    Object& operator=(const Object& other)
    {
        name_ = other.name_;
        return *this;
    }

    virtual ~Object() = 0;
    // This object when its name equals `name` byte for byte, else null.
    virtual Object* Find(std::string_view name);
    virtual const ClassDescriptor* GetClass() const { return &ClassInfo; }
    // Read, Write, GetSerializedSize and FeedHash all follow the class's field
    // list (Serialize, see util/archive.h); a streamed class overrides the four
    // with HB_STREAMED_OBJECT.
    // Reads the object name (the stream reader consumed the class name).
    virtual void Read(ObjectStream& stream);
    // Writes the class name and the object name, then the class's fields.
    virtual ObjectStream& Write(ObjectStream& stream) const;
    virtual int GetMemorySize() const;
    // The exact number of bytes Write produces.
    virtual int GetSerializedSize() const;
    // Feeds what Write would write into a state hash.
    virtual void FeedHash(StateHash& hash) const;
    virtual std::uint8_t Checksum() const { return 0; }

    // The object part every streamed class starts with: class name, object name.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        ar.ClassName(GetClass()->name);
        ar.Text(name_);
    }

    void AddRef() { ++refCount_; }
    // Drops one reference; deletes the object when none is left.
    void Release();
    int RefCount() const { return refCount_; }

    bool IsKindOf(const ClassDescriptor* descriptor) const;
    bool IsKindOf(const ClassDescriptor& descriptor) const { return IsKindOf(&descriptor); }

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

private:
    std::string name_;
    std::int32_t refCount_ = 0;
};

// Name -> factory; first registration wins. The registry knows no class of
// the game: the program fills it once before anything is read
// (HB_Net::RegisterCommonClasses, from the program's start, the tools and the
// test programs), and a name not registered reads as unknown.
class ClassRegistry
{
public:
    // Inserts the pair unless the name is present. Returns 0 (the value every
    // class's Register passes on).
    static int Register(std::string_view name, ObjectFactory factory, ObjectCreator creator = nullptr);
    static ObjectFactory FindFactory(std::string_view name);
    static ObjectCreator FindCreator(std::string_view name);
    // One debug line naming a class name a reader could not find (control
    // bytes escaped, long names cut): "<reader>() - unknown class name \"...\"".
    static void ReportUnknown(std::string_view reader, std::string_view name);
    // Registered names in byte order.
    static std::vector<std::string> Keys();
};

// The factory every concrete class registers: construct with defaults, Read.
template <class T>
Object* CreateFromStream(ObjectStream& stream)
{
    T* object = new (std::nothrow) T();
    if (object) object->Read(stream);
    return object;
}

template <class T>
Object* CreateDefault()
{
    return new (std::nothrow) T();
}

// Registers a concrete class T by its descriptor's name.
template <class T>
int RegisterClass()
{
    return ClassRegistry::Register(T::ClassInfo.name, &CreateFromStream<T>, &CreateDefault<T>);
}

// Holds one reference on a T (or none).
template <class T>
class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p)  // NOLINT: implicit from a raw pointer, as the game uses it
    {
        if (p_) p_->AddRef();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.p_) {}
    RefPtr(RefPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~RefPtr() { Reset(); }

    RefPtr& operator=(T* p)
    {
        if (p != p_)
        {
            T* old = p_;
            p_ = p;
            if (p_) p_->AddRef();
            if (old) old->Release();
        }
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) { return *this = other.p_; }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }

    void Reset()
    {
        if (p_)
        {
            T* old = p_;
            p_ = nullptr;
            old->Release();
        }
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const T* p) const { return p_ == p; }

private:
    T* p_ = nullptr;
};

}  // namespace HB_Util
