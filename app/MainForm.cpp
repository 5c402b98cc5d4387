// The main window's page behaviour: page switching, hover pictures, links, the donation and the
// language switch.

#include "MainForm.h"

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QValidator>

#include <array>
#include <utility>

#include "Configuration.h"
#include "HighlightImage.h"
#include "Languages.h"
#include "SRCheckBox.h"
#include "Translation.h"
#include "WindowTranslation.h"

namespace tarvik {
namespace {

// The plain pictures of the tab images by Tag; the picture when active adds "over".
constexpr std::array<const char*, 6> kTabPictures{"cookies", "friends", "settings",
                                                  "lists",   "about",   "help"};

// The order matches kTabPictures. Each image's Tag must equal both its page index and its position
// here.
std::array<THighlightImage*, 6> TabImages(const TMainForm& form) {
    return {form.ITCookies, form.ITFriends, form.ITSettings,
            form.ITLists,   form.ITAbout,   form.ITHelp};
}

// Pasted text passes the same test as typed characters.
class AmountValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Every character must pass EditAmountAccepts, except backspace, which that function allows
    // only for key filtering. For example, "12a" is Invalid, while "" is Acceptable, so the amount
    // may be empty.
    State validate(QString& input, int& /*pos*/) const override {
        for (const QChar character : input) {
            if (character == QChar(8) || !TMainForm::EditAmountAccepts(character)) {
                return Invalid;
            }
        }
        return Acceptable;
    }
};

// The account as the payment request writes it: "@" as %40 and each point as %2e.
std::string EncodeAccount(const std::string& account) {
    std::string encoded;
    for (const char character : account) {
        if (character == '@') {
            encoded += "%40";
        } else if (character == '.') {
            encoded += "%2e";
        } else {
            encoded += character;
        }
    }
    return encoded;
}

}  // namespace

// BuildWindow must come first, because FormCreate reads the widgets it creates.
TMainForm::TMainForm(MainFormServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    BuildWindow();
    FormCreate();
}

void TMainForm::ConnectHandlers() {
    for (THighlightImage* image : TabImages(*this)) {
        // clicked carries no sender, so the lambda captures the image to tell HandleTabSwitch
        // which tab was clicked.
        connect(image, &THighlightImage::clicked, this, [this, image] { HandleTabSwitch(image); });
        connect(image, &THighlightImage::OnMouseEnter, this, &TMainForm::TabMouseEnter);
        connect(image, &THighlightImage::OnMouseLeave, this, &TMainForm::TabMouseLeave);
    }
    connect(ITarvik, &THighlightImage::clicked, this, &TMainForm::ITarvikClick);
    connect(Label3, &TLinkLabel::clicked, this, &TMainForm::Label3Click);
    // Both labels share the same hover styling: underlined while the pointer is over the text.
    for (TLinkLabel* label : {Label3, Label34}) {
        connect(label, &TLinkLabel::mouseMoved, this, &TMainForm::Label3MouseMove);
        connect(label, &TLinkLabel::mouseLeft, this, &TMainForm::Label3MouseLeave);
    }

    // A picture button and its caption act alike, on a click and on a double-click.
    const auto connectPictureButton = [this](THighlightImage* image, TLinkLabel* caption,
                                             void (TMainForm::*command)()) {
        // Since the image emits clicked for the first click and doubleClicked for the second, a
        // double-click on the picture runs the command twice.
        connect(image, &THighlightImage::clicked, this, command);
        connect(image, &THighlightImage::doubleClicked, this, command);
        connect(caption, &TLinkLabel::clicked, this, command);
        connect(caption, &TLinkLabel::doubleClicked, this, command);
    };
    connectPictureButton(IBCleanCookiesNow, LCleanCookiesNow, &TMainForm::BCleanCookiesNowClick);
    connectPictureButton(IBPreviewCookies, LPreviewCookies, &TMainForm::LPreviewCookiesClick);
    connectPictureButton(IBEditWhitelist, LEditWhitelist, &TMainForm::LEditWhitelistClick);

    connect(CBCustomCookies, &QCheckBox::stateChanged, this, &TMainForm::CBCustomCookiesChange);
    connect(CBDisableUpdates, &QCheckBox::stateChanged, this, &TMainForm::CBDisableUpdatesChange);
    connect(CBAutoStart, &QCheckBox::stateChanged, this, &TMainForm::CBAutoStartChange);
    // Only the user's choice switches the language; the program sets the index silently.
    connect(CBLanguage, &QComboBox::activated, this, &TMainForm::CBLanguageChange);

    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(LTellYourFriends, &TLinkLabel::clicked, this, &TMainForm::LTellYourFriendsClick);
    connect(LFeedback, &TLinkLabel::clicked, this, &TMainForm::LFeedbackClick);
    connect(LHelpUsGrow, &TLinkLabel::clicked, this, &TMainForm::LHelpUsGrowClick);
    connect(Label15, &TLinkLabel::clicked, this, &TMainForm::Label15Click);
    // The contact address on the Help page looks like a link, so it acts as one.
    connect(Label34, &TLinkLabel::clicked, this, &TMainForm::Label15Click);

    // The validator is parented to EditAmount, so it is deleted together with the field.
    EditAmount->setValidator(new AmountValidator(EditAmount));
    connect(Button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
}

void TMainForm::LoadTabPicture(THighlightImage* image, bool active) {
    // at() throws std::out_of_range for a Tag outside 0 to 5. For example, Tag 1 when active gives
    // "friendsover".
    std::string name = kTabPictures.at(static_cast<std::size_t>(image->Tag()));
    if (active) {
        name += "over";
    }
    // LoadJpegResource throws std::runtime_error for a missing picture, and nothing in these tab
    // handlers catches it.
    LoadJpegResource(name, image);
}

void TMainForm::HandleTabSwitch(THighlightImage* sender) {
    PageControl1->setCurrentIndex(sender->Tag());
    // This reloads all six pictures, so the picture of the previously active tab falls back to its
    // plain form.
    PageControl1Change();
}

void TMainForm::PageControl1Change() {
    for (THighlightImage* image : TabImages(*this)) {
        // Only the image whose Tag equals the current page gets the "over" picture.
        LoadTabPicture(image, image->Tag() == PageControl1->currentIndex());
    }
}

void TMainForm::TabMouseEnter(THighlightImage* sender) {
    // The active tab already shows its "over" picture, so entering or leaving it changes nothing.
    if (sender->Tag() != PageControl1->currentIndex()) {
        LoadTabPicture(sender, true);
    }
}

void TMainForm::TabMouseLeave(THighlightImage* sender) {
    if (sender->Tag() != PageControl1->currentIndex()) {
        LoadTabPicture(sender, false);
    }
}

void TMainForm::OpenLink(const std::string& url) {
    // A link that cannot be opened fails without a message.
    if (services_.openUrl) {
        // An empty openUrl makes every link a silent no-op.
        services_.openUrl(url);
    }
}

void TMainForm::ITarvikClick() {
    OpenLink(kProjectWebSite);
}

void TMainForm::Label3Click() {
    OpenLink(kProjectWebSite);
}

void TMainForm::LFeedbackClick() {
    OpenLink(kProjectWebSite);
}

void TMainForm::Label15Click() {
    OpenLink(std::string("mailto:") + kContactAddress);
}

// These two leave the tab images as they are.
void TMainForm::LTellYourFriendsClick() {
    PageControl1->setCurrentWidget(TSFriends);
}

void TMainForm::LHelpUsGrowClick() {
    PageControl1->setCurrentWidget(TSHelp);
}

void TMainForm::Label3MouseMove(TLinkLabel* sender) {
    // Bold is set in both states and only the underline differs, so hovering never changes the
    // font weight.
    QFont font = sender->font();
    font.setBold(true);
    font.setUnderline(true);
    sender->setFont(font);
}

void TMainForm::Label3MouseLeave(TLinkLabel* sender) {
    QFont font = sender->font();
    font.setBold(true);
    font.setUnderline(false);
    sender->setFont(font);
}

// QChar(8) is backspace.
bool TMainForm::EditAmountAccepts(QChar character) {
    return (character >= QLatin1Char('0') && character <= QLatin1Char('9')) ||
           character == QChar(8);
}

std::string TMainForm::DonationAddress() const {
    // The amount is inserted as typed and followed by "%2e00". For example, "25" with currency
    // "EUR" ends in "amount=25%2e00&currency_code=EUR"; an empty amount gives "amount=%2e00".
    return std::string(kPaymentPageAddress) +
           "?cmd=_xclick&business=" + EncodeAccount(kDonationAccount) +
           "&item_name=The%20Tarvik%20Project&item_number=Tarvik&no_shipping=1&no_note=1&tax=0"
           "&bn=PP%2dDonationsBF&charset=UTF%2d8&amount=" +
           EditAmount->text().toStdString() +
           "%2e00&currency_code=" + SelectCurr->currentText().toStdString();
}

void TMainForm::Button3Click() {
    OpenLink(DonationAddress());
}

void TMainForm::CBLanguageChange(int index) {
    // The index is mapped first to a language id and then to a language code.
    SelectLanguage(LanguageIdToCode(ComboIndexToLanguageId(index)));
    RetranslateComponent(this);
    // The index is set again after retranslation. The blocker ensures that any currentIndexChanged
    // listeners hear nothing during this reset.
    const QSignalBlocker blocker(CBLanguage);
    CBLanguage->setCurrentIndex(index);
}

// Any change, including a user unchecking the box, is reverted to PartiallyChecked. Setting that
// same state again emits no new change, so the handler runs only one extra time.
void TMainForm::CBCustomCookiesChange() {
    // The box stands for the own lists, which every sweep uses: it always shows grayed.
    CBCustomCookies->setCheckState(Qt::PartiallyChecked);
}

}  // namespace tarvik
