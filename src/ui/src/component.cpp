// Ownership and naming of components.
#include "ui/component.h"

#include <algorithm>
#include <string>

namespace ui {

namespace {

// Components form a tree of ownership in which an owner deletes what it owns and finds it by name,
// ignoring ASCII case. The constructor enters a component in its owner's list, and SetName enters
// it in the owner's name index. BeginDestroy takes it out of both, then deletes the components it
// owns itself.
char LowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

std::size_t TComponent::NameHash::operator()(std::string_view name) const noexcept {
    std::size_t h = 14695981039346656037ull;  // FNV-1a
    // Hashing the lowered letters gives "Edit1" and "EDIT1" one hash, which SameName needs because
    // it calls them equal.
    for (char c : name) h = (h ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return h;
}

bool TComponent::SameName::operator()(std::string_view a, std::string_view b) const noexcept {
    // From the end: names made in series ("Edit1", "Edit2", ...) differ there.
    if (a.size() != b.size()) return false;
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0 and
    // an empty name skips the loop.
    for (std::size_t i = a.size(); i-- > 0;)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool IsValidIdent(std::string_view name) {
    // Must come first, since front() may not be called on an empty view.
    if (name.empty()) return false;
    auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    if (!letter(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(static_cast<unsigned char>(c)) || digit(static_cast<unsigned char>(c));
    });
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() { BeginDestroy(); }

// Derived destructors call this first, so owned components go while the derived part still exists;
// the base destructor's later call then returns at the flag.
void TComponent::BeginDestroy() {
    if (destroying_) return;
    destroying_ = true;
    // Leaving the owner first means no walk over the owner's list ever meets a component
    // that is half torn down.
    if (owner_ != nullptr) {
        owner_->Remove(this);
        owner_ = nullptr;
    }
    DestroyComponents();
}

void TComponent::Remove(TComponent* component) noexcept {
    auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end()) components_.erase(it);
    if (component->name_.empty()) return;
    const auto named = byName_.find(std::string_view(component->name_));
    // The entry goes only if it points to this component, so another's entry under an equal name
    // stays.
    if (named != byName_.end() && named->second == component) byName_.erase(named);
}

void TComponent::DestroyComponents() {
    // The last one is read afresh each round, so a destructor may delete its siblings too.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        delete last;  // its destructor takes it out of components_
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw rtl::Exception(rtl::Format("List index out of bounds (%d)", {std::to_string(index)}));
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void TComponent::SetName(const AnsiString& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw rtl::EComponentError(rtl::Format("''%s'' is not a valid component name", {name}));
    // Empty names skip the check, so one owner can hold many unnamed components.
    if (!name.empty() && owner_ != nullptr) {
        TComponent* other = owner_->FindComponent(name);
        if (other != nullptr && other != this)
            throw rtl::EComponentError(rtl::Format("A component named %s already exists", {name}));
    }
    if (owner_ != nullptr) {
        // Entered before the old name leaves, so that a failure changes nothing.
        if (!name.empty()) owner_->byName_.insert_or_assign(name, this);
        // Renaming "edit1" to "Edit1" finds the component's own entry under both spellings;
        // SameName then keeps it from being erased.
        if (!name_.empty()) {
            const auto old = owner_->byName_.find(std::string_view(name_));
            if (old != owner_->byName_.end() && old->second == this && !SameName{}(name_, name))
                owner_->byName_.erase(old);
        }
    }
    name_ = name;
}

}  // namespace ui
