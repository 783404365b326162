// Components: the owner/name tree that every control, form and the application hang in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/ansistring.h"
#include "rtl/exceptions.h"

namespace ui {

using rtl::AnsiString;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
    // The class name as the program writes it ("TEdit"), for messages and tools.
    virtual const char* ClassName() const { return "TObject"; }
};

// A small set of the values of an enumeration with at most 32 members.
template <class E>
class Set {
public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<E> values) {
        for (E v : values) Include(v);
    }
    constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
    constexpr Set& Include(E v) {
        bits_ |= Bit(v);
        return *this;
    }
    constexpr Set& Exclude(E v) {
        bits_ &= ~Bit(v);
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint32_t Bits() const { return bits_; }
    friend constexpr bool operator==(Set a, Set b) { return a.bits_ == b.bits_; }

private:
    static constexpr std::uint32_t Bit(E v) { return std::uint32_t{1} << static_cast<unsigned>(v); }
    std::uint32_t bits_ = 0;
};

// Owns the components made with it as owner and frees them when it is freed. Components
// are made with `new` and freed with `delete`; one without owner is freed by its maker.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    const char* ClassName() const override { return "TComponent"; }

    TComponent* Owner() const noexcept { return owner_; }

    const AnsiString& Name() const noexcept { return name_; }
    // An identifier or empty ("''%s'' is not a valid component name"), unique among the
    // owner's components without regard to ASCII letter case ("A component named %s
    // already exists"); both raise rtl::EComponentError and leave the name unchanged.
    virtual void SetName(const AnsiString& name);

    // The owned components in the order they were made (freed ones leave the list).
    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
    // Raises rtl::Exception "List index out of bounds (%d)" outside 0..ComponentCount()-1.
    TComponent* Components(int index) const;
    // ASCII letters compared without regard to case, every other byte exactly; nullptr when
    // no owned component has the name (an empty name matches nothing).
    TComponent* FindComponent(std::string_view name) const;

    // Frees every owned component, the last made first.
    void DestroyComponents();

protected:
    // Every destructor of the hierarchy calls this first, so that the component leaves its
    // owner and frees what it owns while all of its parts are still whole.
    void BeginDestroy();
    bool Destroying() const noexcept { return destroying_; }

private:
    void Remove(TComponent* component) noexcept;

    TComponent* owner_;
    AnsiString name_;
    std::vector<TComponent*> components_;
    // Names compared without regard to ASCII letter case, every other byte as it is.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct SameName {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    // The owned components that have a name: a panel's owner holds thousands, and every new
    // name is checked against all of them.
    std::unordered_map<std::string, TComponent*, NameHash, SameName> byName_;
    bool destroying_ = false;
};

// ASCII letters, digits and underscores, not beginning with a digit; not empty.
bool IsValidIdent(std::string_view name);

// The checked conversion: nullptr for nullptr, rtl::EInvalidCast ("Invalid class typecast")
// when the object is of another class.
template <class T>
T* As(TObject* object) {
    if (object == nullptr) return nullptr;
    if (auto* typed = dynamic_cast<T*>(object)) return typed;
    throw rtl::EInvalidCast();
}

// The test of class: true when the object is a T or derives from one.
template <class T>
bool Is(const TObject* object) {
    return dynamic_cast<const T*>(object) != nullptr;
}

}  // namespace ui
