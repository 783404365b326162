// The duplicate question of an Add: fields watched for the background check, the hook before
// the post, and the box through the dialog seam.
#include "duplicate_check.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>

#include "rtl/ansistring.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace app {
namespace {

rtl::AnsiString Big5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

// The button of the question that opens the candidate chosen in its list.
constexpr ui::TModalResult kOpen = ui::mrIgnore;

}  // namespace

// Leaving a watched edit starts the check with what the panel holds then.
class DuplicateCheck::FieldWatch : public QObject {
public:
    explicit FieldWatch(DuplicateCheck& owner) : owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            try {
                owner_.StartFromPanel();
            } catch (...) {
                // A check that cannot start leaves 確認 to try once more, and never the clerk.
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    DuplicateCheck& owner_;
};

DuplicateCheck::DuplicateCheck(editpanel::TEditGroupBox& panel, db::TDataSet& set)
    : panel_(panel), set_(set), watch_(std::make_unique<FieldWatch>(*this)) {
    for (std::size_t i = 0; i < set.FieldCount(); ++i) {
        const rtl::AnsiString& name = set.Fields(i).FieldName();
        const db::TCheckRole role =
            db::CheckRoleOf(rtl::Cp950ToUtf8(name), rtl::Cp950ToUtf8(panel.FieldCaption(set, i)), false, i == 1);
        roles_.push_back(role);
        if (role != db::TCheckRole::Name && role != db::TCheckRole::Phone) continue;
        if (auto* edit = dynamic_cast<ui::TEdit*>(panel.GroupBox()->FindComponent(name)))
            if (edit->Widget() != nullptr) edit->Widget()->installEventFilter(watch_.get());
    }
}

DuplicateCheck::~DuplicateCheck() {
    // The widgets outlive this object only while the panel is taken down; they stop reporting.
    for (std::size_t i = 0; i < roles_.size() && i < set_.FieldCount(); ++i)
        if (auto* edit = dynamic_cast<ui::TEdit*>(panel_.GroupBox()->FindComponent(set_.Fields(i).FieldName())))
            if (edit->Widget() != nullptr) edit->Widget()->removeEventFilter(watch_.get());
}

db::TSimilarQuestion DuplicateCheck::Question(std::vector<std::optional<std::string>> typed) const {
    return {roles_, std::move(typed)};
}

void DuplicateCheck::StartFromPanel() {
    std::vector<std::optional<std::string>> typed(roles_.size());
    for (std::size_t i = 0; i < roles_.size(); ++i) {
        if (auto* edit = dynamic_cast<ui::TEdit*>(panel_.GroupBox()->FindComponent(set_.Fields(i).FieldName())))
            typed[i] = rtl::Cp950ToUtf8(edit->Text());
    }
    check_.Start(set_, Question(std::move(typed)));
}

bool DuplicateCheck::BeforePost(db::TDataSet& set) {
    std::vector<std::optional<std::string>> typed;
    for (std::size_t i = 0; i < set.FieldCount(); ++i) {
        const db::TField& field = set.Fields(i);
        typed.push_back(field.IsNull() ? std::nullopt : std::optional(rtl::Cp950ToUtf8(field.AsString())));
    }
    std::optional<std::vector<db::TSimilarCustomer>> found;
    try {
        found = check_.Result(set, Question(std::move(typed)), kWait);
    } catch (...) {
        // A check that cannot run (the link gone) saves as if nothing matched.
    }
    if (!found || found->empty()) return true;
    const DuplicateChoice choice = AskAboutDuplicates(*found);
    switch (choice.Answer) {
        case DuplicateAnswer::AddAnyway: return true;
        case DuplicateAnswer::Open:
            openKey_ = (*found)[std::min(choice.Candidate, found->size() - 1)].Key;
            return false;
        case DuplicateAnswer::Back: return false;
    }
    return false;
}

DuplicateChoice AskAboutDuplicates(const std::vector<db::TSimilarCustomer>& candidates) {
    ui::DialogRequest request;
    for (const db::TSimilarCustomer& c : candidates) {
        std::string rules;
        auto rule = [&](unsigned bit, const char* text) {
            if (c.Match.Rules & bit) rules += (rules.empty() ? "" : "、") + std::string(text);
        };
        rule(db::mrSamePhone, "電話相同");
        rule(db::mrSameName, "名稱相同");
        rule(db::mrSimilarName, "名稱相似");
        rule(db::mrSameTaxId, "統一編號相同");
        // A stored character that code page 950 cannot hold shows as "?" rather than failing.
        request.Choices.push_back(rtl::Utf8ToCp950Lossy(c.Code + "　" + c.Name + "　" + c.Phone + "（" + rules + "）",
                                                        nullptr));
    }
    request.Caption = ui::Application->Title();
    request.Text = Big5("可能已有這位客戶：");
    request.Icon = ui::DialogIcon::Question;
    request.Buttons = {{ui::mbCancel, Big5("返回"), ui::mrCancel},
                       {ui::mbYes, Big5("仍要新增"), ui::mrYes},
                       {ui::mbIgnore, Big5("開啟這位客戶"), kOpen}};
    request.DefaultButton = 0;
    request.EscapeButton = 0;
    int chosen = 0;
    request.Chosen = &chosen;
    const ui::TModalResult answer = ui::ShowDialog(request);
    const std::size_t candidate = static_cast<std::size_t>(std::max(0, chosen));
    switch (answer) {
        case ui::mrYes: return {DuplicateAnswer::AddAnyway, candidate};
        case kOpen: return {DuplicateAnswer::Open, candidate};
        default: return {DuplicateAnswer::Back, candidate};
    }
}

}  // namespace app
