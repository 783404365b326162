// Naming, lookup, ownership and the checked conversion of components.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/component.h"
#include "ui/controls.h"

namespace {

using ui::TComponent;

// Notes in a shared log when it is freed.
class Probe : public TComponent {
public:
    // Passing the owner to the base hands the probe over to it, so tests don't delete what has an
    // owner. The log is held by reference and must outlive the probe, which is why the tests
    // declare it before the owner.
    Probe(TComponent* owner, std::string tag, std::vector<std::string>& log)
        : TComponent(owner), tag_(std::move(tag)), log_(log) {}
    // A derived destructor's body runs before the base destructor, where owned components are
    // freed. A probe therefore logs its own tag ahead of those of its children.
    ~Probe() override { log_.push_back(tag_); }

private:
    std::string tag_;
    std::vector<std::string>& log_;
};

// One attempted rename. The error is compared as a whole message, including the doubled quotes
// around the name.
struct NameCase {
    const char* name;
    const char* error;  // nullptr: accepted
    // The quotes make an empty name and leading or trailing blanks visible in a failure report.
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }
};

class Naming : public ::testing::TestWithParam<NameCase> {};

// Each case renames the second of two components with one owner. The first holds "Confirm" to
// clash with; the second starts as "Before", so the table can also rename a component to its own
// name in the same or another case.
TEST_P(Naming, AcceptsIdentifiersAndRefusesTheRest) {
    TComponent owner(nullptr);
    auto* first = new TComponent(&owner);
    first->SetName("Confirm");
    auto* c = new TComponent(&owner);
    c->SetName("Before");
    const NameCase& t = GetParam();
    if (t.error == nullptr) {
        c->SetName(t.name);
        EXPECT_EQ(c->Name(), t.name);
    } else {
        try {
            c->SetName(t.name);
            // FAIL returns from the test at once, so a wrongly accepted name is reported here and
            // the check after the catch is not reached.
            FAIL() << "accepted " << t.name;
        } catch (const rtl::EComponentError& e) {
            EXPECT_EQ(e.Message(), t.error);
        }
        // A refused rename has no effect: the old name is still there, not an empty or half-set
        // one.
        EXPECT_EQ(c->Name(), "Before");
    }
}

// A digit is refused at the start but accepted later, as in "a_9". Blanks are not trimmed away but
// make the name invalid, and so do bytes outside ASCII. "BEFORE" passes because the component does
// not clash with itself, while "CONFIRM" meets its sibling's name, and the message quotes the
// spelling that was asked for.
INSTANTIATE_TEST_SUITE_P(
    Table, Naming,
    ::testing::Values(NameCase{"CustCode", nullptr}, NameCase{"_x1", nullptr}, NameCase{"a_9", nullptr},
                      NameCase{"", nullptr}, NameCase{"Before", nullptr}, NameCase{"BEFORE", nullptr},
                      NameCase{"1abc", "''1abc'' is not a valid component name"},
                      NameCase{"Cust Code", "''Cust Code'' is not a valid component name"},
                      NameCase{"Cust ", "''Cust '' is not a valid component name"},
                      NameCase{" Cust", "'' Cust'' is not a valid component name"},
                      NameCase{"a-b", "''a-b'' is not a valid component name"},
                      NameCase{"\xA6\x57\xBA\xD9", "''\xA6\x57\xBA\xD9'' is not a valid component name"},
                      NameCase{"CONFIRM", "A component named CONFIRM already exists"},
                      NameCase{"confirm", "A component named confirm already exists"}));

// An empty name means unnamed, so it is exempt from the uniqueness rule, and looking it up gives
// null instead of the first unnamed component.
TEST(Components, EmptyNamesNeverClash) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("");
    b->SetName("");
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

// The clash check covers one owner's components, so the same name in another case is accepted
// under a second owner.
TEST(Components, NamesAreUniqueOnlyWithinOneOwner) {
    TComponent one(nullptr), other(nullptr);
    (new TComponent(&one))->SetName("Edit1");
    auto* c = new TComponent(&other);
    c->SetName("EDIT1");
    EXPECT_EQ(c->Name(), "EDIT1");
}

// The whole name must match: a trailing blank or a missing last letter gives null, with no
// trimming and no match by prefix.
TEST(Components, FindComponentIgnoresTheCaseOfAsciiLettersOnly) {
    TComponent owner(nullptr);
    auto* confirm = new TComponent(&owner);
    confirm->SetName("Confirm");
    auto* cancel = new TComponent(&owner);
    cancel->SetName("Cancel_2");
    EXPECT_EQ(owner.FindComponent("Confirm"), confirm);
    EXPECT_EQ(owner.FindComponent("confirm"), confirm);
    EXPECT_EQ(owner.FindComponent("CONFIRM"), confirm);
    EXPECT_EQ(owner.FindComponent("cancel_2"), cancel);
    EXPECT_EQ(owner.FindComponent("Confirm "), nullptr);
    EXPECT_EQ(owner.FindComponent("Confir"), nullptr);
    EXPECT_EQ(owner.FindComponent("Missing"), nullptr);
    // Lookup is by the owner: a component finds none of its siblings' components.
    (new TComponent(confirm))->SetName("Inner");
    EXPECT_EQ(owner.FindComponent("Inner"), nullptr);
    EXPECT_NE(confirm->FindComponent("INNER"), nullptr);
}

// Follows one name through the events that must release it: a rename, a deletion and a change to
// the empty name. Lookup and the clash check are tried after these steps because both must agree
// on which names are taken.
TEST(Components, ANameIsFreeAgainOnceItsComponentIsRenamedOrFreed) {
    TComponent owner(nullptr);
    auto* edit = new TComponent(&owner);
    edit->SetName("Edit1");
    edit->SetName("EDIT1");  // only the case changes: still found, still taken
    EXPECT_EQ(owner.FindComponent("edit1"), edit);
    // The new component is fully made before SetName throws, so it stays with the owner, unnamed,
    // and is freed with it.
    EXPECT_THROW((new TComponent(&owner))->SetName("Edit1"), rtl::EComponentError);
    edit->SetName("Code");
    EXPECT_EQ(owner.FindComponent("Edit1"), nullptr);
    EXPECT_EQ(owner.FindComponent("code"), edit);
    auto* next = new TComponent(&owner);
    next->SetName("edit1");
    EXPECT_EQ(owner.FindComponent("EDIT1"), next);
    EXPECT_THROW(next->SetName("CODE"), rtl::EComponentError);
    EXPECT_EQ(owner.FindComponent("edit1"), next);  // the failed rename kept its name
    // Deleting a component directly is allowed because it takes itself off its owner's list;
    // otherwise the owner would free it a second time at the end of the test.
    delete edit;
    EXPECT_EQ(owner.FindComponent("Code"), nullptr);
    next->SetName("Code");
    EXPECT_EQ(owner.FindComponent("code"), next);
    next->SetName("");
    EXPECT_EQ(owner.FindComponent("code"), nullptr);
}

TEST(Components, KeepsTheOrderOfMakingAndFreeingLeavesTheList) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* a = new Probe(&owner, "a", log);
    auto* b = new Probe(&owner, "b", log);
    auto* c = new Probe(&owner, "c", log);
    ASSERT_EQ(owner.ComponentCount(), 3);
    EXPECT_EQ(owner.Components(0), a);
    EXPECT_EQ(owner.Components(2), c);
    // Removing the middle one closes the gap: c moves from index 2 to index 1.
    delete b;
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(1), c);
    EXPECT_EQ(a->Owner(), &owner);
    try {
        // With two components left, 2 is the first index past the end, and the message repeats it.
        owner.Components(2);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
}

// The owner logs itself, then frees b, its last made, and then a. Freeing a logs "a" and goes
// through its own children in the same way, a.2 before a.1, before control returns to the owner.
TEST(Components, FreeingAnOwnerFreesWhatItOwnsLastFirstAndDepthFirst) {
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, "owner", log);
    auto* a = new Probe(owner, "a", log);
    new Probe(a, "a.1", log);
    new Probe(a, "a.2", log);
    new Probe(owner, "b", log);
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"owner", "b", "a", "a.2", "a.1"}));
}

// The loop deletes whatever is at index 0 and ends because each deletion shortens the list. This
// frees the first made first, the reverse of what the owner's destructor does.
TEST(Components, FreeingTheFirstUntilNoneIsLeftEmptiesTheOwner) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    for (const char* tag : {"x", "y", "z"}) new Probe(&owner, tag, log);
    while (owner.ComponentCount() > 0) delete owner.Components(0);
    EXPECT_EQ(log, (std::vector<std::string>{"x", "y", "z"}));
}

// As passes null through, accepts a derived class as its base and throws for an unrelated class.
// Is answers the same question with a bool and does not throw.
TEST(Components, CheckedConversionTestsTheClass) {
    ui::TGroupBox box(nullptr);
    auto* button = new ui::TBitBtn(&box);
    auto* edit = new ui::TEdit(&box);
    EXPECT_EQ(ui::As<ui::TBitBtn>(box.Components(0)), button);
    EXPECT_EQ(ui::As<ui::TButton>(box.Components(0)), button);  // a bitmap button is a button
    EXPECT_EQ(ui::As<ui::TBitBtn>(nullptr), nullptr);
    try {
        ui::As<ui::TBitBtn>(edit);
        FAIL();
    } catch (const rtl::EInvalidCast& e) {
        EXPECT_EQ(e.Message(), "Invalid class typecast");
    }
    EXPECT_TRUE(ui::Is<ui::TWinControl>(edit));
    EXPECT_FALSE(ui::Is<ui::TComboBox>(edit));
    EXPECT_STREQ(edit->ClassName(), "TEdit");
}

}  // namespace
