// The question before an Add saves a customer the table probably holds already: the check
// started in the background as the clerk leaves the name or a phone field, its answer awaited
// between copying the panel into the record and posting it, and the clerk's choice.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "db/dataset.h"
#include "db/similar_check.h"
#include "editpanel/edit_group_box.h"

namespace app {

class DuplicateCheck {
public:
    // How long 確認 waits for a check still running before it saves without it.
    static constexpr std::chrono::milliseconds kWait{3000};

    // Watches the Add panel's name and phone-like edits on the open data set.
    DuplicateCheck(editpanel::TEditGroupBox& panel, db::TDataSet& set);
    ~DuplicateCheck();
    DuplicateCheck(const DuplicateCheck&) = delete;
    DuplicateCheck& operator=(const DuplicateCheck&) = delete;

    // The hook between the copy and the post (TEditGroupBox::BeforePost): reads the values
    // typed from the record, asks when something matches. True: post. False: the clerk goes
    // back to the panel, or asked to open the customer chosen in the list (OpenKey).
    bool BeforePost(db::TDataSet& set);
    // The key of the customer the clerk asked to open instead; taken once.
    std::optional<db::RowValues> TakeOpenKey() { return std::exchange(openKey_, std::nullopt); }

    // Starts the check with what the panel's edits hold now (a field was left).
    void StartFromPanel();

private:
    class FieldWatch;
    db::TSimilarQuestion Question(std::vector<std::optional<std::string>> typed) const;

    editpanel::TEditGroupBox& panel_;
    db::TDataSet& set_;
    std::vector<db::TCheckRole> roles_;
    db::TSimilarCheck check_;
    std::unique_ptr<FieldWatch> watch_;
    std::optional<db::RowValues> openKey_;
};

// The question: the candidates, best first, listed for the clerk to choose one; what the clerk
// answered, and the candidate chosen in the list (its index in `candidates`).
enum class DuplicateAnswer { Back, AddAnyway, Open };
struct DuplicateChoice {
    DuplicateAnswer Answer = DuplicateAnswer::Back;
    std::size_t Candidate = 0;
};
DuplicateChoice AskAboutDuplicates(const std::vector<db::TSimilarCustomer>& candidates);

}  // namespace app
