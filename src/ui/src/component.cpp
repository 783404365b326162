// Ownership and naming of components.
#include "ui/component.h"

#include <algorithm>
#include <string>

namespace ui {

bool IsValidIdent(std::string_view name) {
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
}

void TComponent::DestroyComponents() {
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

namespace {

// rtl::SameTextAscii, compared from the end: names made in series ("Edit1", "Edit2", ...)
// differ there, and every new name is checked against all of its owner's.
bool SameNameAscii(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = a.size(); i-- > 0;)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameNameAscii(c->name_, name)) return c;
    return nullptr;
}

void TComponent::SetName(const AnsiString& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw rtl::EComponentError(rtl::Format("''%s'' is not a valid component name", {name}));
    if (!name.empty() && owner_ != nullptr) {
        TComponent* other = owner_->FindComponent(name);
        if (other != nullptr && other != this)
            throw rtl::EComponentError(rtl::Format("A component named %s already exists", {name}));
    }
    name_ = name;
}

}  // namespace ui
