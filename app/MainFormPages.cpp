// The main window's controls: header, footer and the six pages, at the places of the design.

#include <QBoxLayout>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <array>
#include <string>

#include "Configuration.h"
#include "HighlightImage.h"
#include "MainForm.h"
#include "SRCheckBox.h"

namespace tarvik {
namespace {

// The design's page size; the margins BuildWindow gives the page stack leave exactly this area for
// each page.
constexpr int kPageWidth = 657;
constexpr int kPageHeight = 266;
// Shared by the page headings and the contact address on the Help page.
const QColor kHeadingGreen(0, 135, 31);
const QColor kListsText(49, 49, 49);

// Changes a copy of the widget's own font, so the family and size it inherits from the window stay
// as they are.
void SetBold(QWidget* widget, bool bold = true) {
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

// Both roles are set so that the color reaches labels, which draw with WindowText, and widgets
// that draw their text with the Text role.
void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// Places the label at a fixed position in its parent; callers with taller text pass their own
// height, as MakeHeading does with 16.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int width, int height = 14) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, width, height);
    return label;
}

// Longer texts grow by a line where a translation needs it rather than run off the page.
QLabel* MakeWrappedLabel(QWidget* parent, const char* text, int x, int y, int width, int height) {
    QLabel* label = MakeLabel(parent, text, x, y, width, height);
    label->setWordWrap(true);
    // Top alignment keeps the first line on the design's y while a second line fills the rest of
    // the fixed height.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* MakePicture(QWidget* parent, const char* name, int x, int y, int width, int height) {
    auto* picture = new QLabel(parent);
    picture->setGeometry(x, y, width, height);
    // QLabel centers its content vertically by default; this keeps a picture smaller than its box
    // in the top-left corner.
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LoadJpegResource(name, picture);
    return picture;
}

void MakeHeading(QWidget* page, const char* text) {
    // The heading spans the full page width at y 8, so centering puts it in the middle of the page
    // whatever its length.
    QLabel* heading = MakeLabel(page, text, 0, 8, kPageWidth, 16);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetBold(heading);
    SetTextColor(heading, kHeadingGreen);
}

QWidget* MakePage(QStackedWidget* pages, const char* picture, const char* heading) {
    // Adding the page to the stack first gives it its index, so the order of the page builders in
    // BuildWindow sets indexes 0 to 5, the same order as the header tabs' tags.
    auto* page = new QWidget;
    pages->addWidget(page);
    // The picture is the page's first child and so lies beneath every control created on the page
    // after it.
    MakePicture(page, picture, 0, 0, kPageWidth, kPageHeight);
    MakeHeading(page, heading);
    return page;
}

TSRCheckBox* MakeCheckBox(QWidget* parent, const char* text, int x, int y, int width,
                          Qt::CheckState state) {
    auto* box = new TSRCheckBox(QString::fromUtf8(text), parent);
    box->setCheckState(state);
    // Only the width comes from the design; the height is the box's own size hint, measured in the
    // font the window set before any page was built.
    box->setGeometry(x, y, width, box->sizeHint().height());
    return box;
}

// A picture button: the picture with its caption laid over it in white bold.
void MakePictureButton(QWidget* page, const char* text, int x, int y, THighlightImage*& image,
                       TLinkLabel*& caption) {
    image = new THighlightImage(page);
    image->setGeometry(x, y, 145, 49);
    LoadJpegResource("button", image);
    caption = new TLinkLabel(QString::fromUtf8(text), page);
    // Created after the image, the caption lies above it; it is inset 4 pixels on each side, 145 -
    // 8 = 137 wide, and takes the full 49-pixel height so that centering puts it in the middle of
    // the picture.
    caption->setGeometry(x + 4, y, 137, 49);
    caption->SetWholeAreaActive(true);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    SetBold(caption);
    SetTextColor(caption, Qt::white);
}

QLineEdit* MakeEdit(QWidget* parent, const char* text, int x, int y, int width) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    // 21 pixels high, the height this file also gives its combo boxes and the minutes box.
    edit->setGeometry(x, y, width, 21);
    return edit;
}

// A column of lines whose heights follow their texts, so that a longer translation pushes the
// lines below it down instead of covering them.
QVBoxLayout* MakeTextColumn(QWidget* page, int x, int y, int width, int height) {
    // The column widget takes the layout as its own; lines added with AddLine become its children.
    auto* column = new QWidget(page);
    column->setGeometry(x, y, width, height);
    auto* layout = new QVBoxLayout(column);
    // No margins, so the first line starts exactly at the column's x and y.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Lines gather at the top with 2 pixels between them instead of spreading over the column's
    // height.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

QLabel* AddLine(QBoxLayout* layout, const char* text) {
    // Created without a parent; adding it to the layout makes it a child of the layout's widget.
    auto* label = new QLabel(QString::fromUtf8(text));
    // Word wrap lets the label ask the layout for the height its text needs at the column's width.
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

void BuildHeader(TMainForm& form) {
    // Created first, the background lies beneath every later child of the form; its 665 by 358
    // matches the fixed window size.
    form.IBackground = MakePicture(&form, "background", 0, 0, 665, 358);
    form.Image6 = MakePicture(&form, "corner", 0, 0, 65, 73);

    form.ITarvik = new THighlightImage(&form);
    form.ITarvik->setGeometry(64, 0, 129, 70);
    form.ITarvik->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    form.ITarvik->setCursor(Qt::PointingHandCursor);

    form.LVersion = MakeLabel(&form, "1.2", 192, 26, 80, 25);
    QFont versionFont = form.LVersion->font();
    versionFont.setPixelSize(21);
    versionFont.setBold(true);
    form.LVersion->setFont(versionFont);

    // image is a reference to a field of the form, so the assignment in the loop fills that field
    // even though the array is const.
    struct Tab {
        THighlightImage*& image;
        int x;
        const char* hint;
        const char* picture;
    };
    // The tabs step 48 pixels, 44 wide plus a 4-pixel gap, from 368 to the last at 608, which ends
    // at 652.
    const std::array<Tab, 6> tabs{{
        {form.ITCookies, 368, "Clean Cookies now", "cookies"},
        {form.ITFriends, 416, "Free the World", "friends"},
        {form.ITSettings, 464, "Settings", "settings"},
        {form.ITLists, 512, "Cookie lists", "lists"},
        {form.ITAbout, 560, "About us", "about"},
        {form.ITHelp, 608, "Help us", "help"},
    }};
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto* image = new THighlightImage(&form);
        image->setGeometry(tabs[i].x, 16, 44, 45);
        // The tag is the tab's position in this list, from 0 for Cookies to 5 for Help.
        image->SetTag(static_cast<int>(i));
        image->setToolTip(QString::fromUtf8(tabs[i].hint));
        LoadJpegResource(tabs[i].picture, image);
        tabs[i].image = image;
    }
}

void BuildFooter(TMainForm& form) {
    // The whole sentence would not fit here; it heads the Help page instead.
    form.Label3 = new TLinkLabel(QString::fromUtf8(kProjectWebSiteName), &form);
    // At y 342 the link sits below the page stack, which ends at 62 + 276 = 338.
    form.Label3->setGeometry(8, 342, 186, 14);
    QFont noticeFont = form.Label3->font();
    // Qt uses the first of these families the system has, ending with the generic sans-serif.
    noticeFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("Nimbus Sans"), QStringLiteral("sans-serif")});
    form.Label3->setFont(noticeFont);
    SetTextColor(form.Label3, Qt::black);

    form.LPeopleFree = MakeLabel(&form, "231337 people are free again!", 336, 342, 322, 13);
    // Right alignment keeps the end of the text at 336 + 322 = 658, whatever its length.
    form.LPeopleFree->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void BuildStartPage(TMainForm& form) {
    QWidget* page = MakePage(form.PageControl1, "page0", "Every time you start your computer...");
    form.TBStart = page;

    form.RBAllCookies =
        MakeCheckBox(page, "...delete all and any kind of cookies!", 8, 48, 460, Qt::Checked);
    form.RBOnlyDelete = MakeCheckBox(page, "...only delete:", 8, 72, 460, Qt::Unchecked);
    for (TSRCheckBox* radio : {form.RBAllCookies, form.RBOnlyDelete}) {
        radio->SetStyle(TSRCheckBox::Style::Radio);
    }
    // Grouped only after both initial states are set: while they were set neither box had a
    // partner, so AfterStateChange left the Checked and Unchecked pair as given.
    TSRCheckBox::MakeGroup(form.RBAllCookies, form.RBOnlyDelete);

    form.CBMarketingCookies = MakeCheckBox(page, "Marketing-Cookies", 40, 96, 228, Qt::Checked);
    // The descriptions start at 272, 4 pixels right of the check boxes, which end at 40 + 228 =
    // 268; a height of 28 gives room for a second line.
    MakeWrappedLabel(page, "Eliminate cookies to track your behaviour", 272, 97, 377, 28);
    form.CBRegistryCookies = MakeCheckBox(page, "Registry-Cookies", 40, 128, 228, Qt::Checked);
    MakeWrappedLabel(page, "Eliminate cookies to identify your computer for registrations", 272,
                     129, 377, 28);
    form.CBCustomCookies = MakeCheckBox(page, "Cookies which match my own criteria", 40, 160, 440,
                                        Qt::PartiallyChecked);
    form.CBCustomCookies->setCursor(Qt::ArrowCursor);

    MakePictureButton(page, "Clean Cookies now", 8, 200, form.IBCleanCookiesNow,
                      form.LCleanCookiesNow);
    // At x 504 the 145-pixel button ends at 649, leaving the same 8-pixel margin to the page's 657
    // width as the left button.
    MakePictureButton(page, "Preview cookies", 504, 200, form.IBPreviewCookies,
                      form.LPreviewCookies);
}

void BuildFriendsPage(TMainForm& form) {
    QWidget* page = MakePage(form.PageControl1, "page1", "Free the World");
    form.TSFriends = page;

    QVBoxLayout* lines = MakeTextColumn(page, 8, 32, 641, 60);
    AddLine(lines, "Don't you think you should free your friends as well?");
    AddLine(lines,
            "Tell your friends about The-Tarvik-Project and invite them to join the movement.");
    AddLine(lines, "Let us together free the online world!");

    SetBold(MakeLabel(page, "Your Name:", 8, 96, 225));
    form.EMyName = MakeEdit(page, "Anonymous", 8, 112, 225);
    SetBold(MakeLabel(page, "Your e-mail address:", 240, 96, 257));
    form.EMyAddress = MakeEdit(page, kSampleSenderAddress, 240, 112, 257);
    // kPageWidth - 16 keeps the 8-pixel margin on both sides, 641 wide, the width of the text
    // column above.
    SetBold(MakeLabel(page, "Enter e-mail addresses (separate with commas or semi-colons):", 8, 144,
                      kPageWidth - 16));
    form.MRecipients = new QPlainTextEdit(QString::fromUtf8(kSampleRecipientAddress), page);
    form.MRecipients->setGeometry(8, 160, 489, 49);

    form.Button2 = new QPushButton(QStringLiteral("Free now!"), page);
    form.Button2->setGeometry(8, 216, 121, 25);
}

void BuildSettingsPage(TMainForm& form) {
    QWidget* page = MakePage(form.PageControl1, "page2", "Tarvik Settings");
    form.TSSettings = page;

    // The minutes follow the check box's caption where a translation is longer than the design.
    auto* row = new QWidget(page);
    row->setGeometry(72, 38, 500, 21);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    form.CBAutomaticallyDelete =
        new TSRCheckBox(QStringLiteral("Automatically Delete Cookies every"), row);
    form.CBAutomaticallyDelete->setChecked(true);
    // With this minimum of 272 - 72 - 4 = 196 and the 4-pixel spacing, the edit starts no earlier
    // than page x 272, its design place; a longer caption pushes it further right.
    form.CBAutomaticallyDelete->setMinimumWidth(272 - 72 - 4);
    form.Edit4 = new QLineEdit(QStringLiteral("5"), row);
    form.Edit4->setFixedSize(33, 21);
    form.LMinutes = new QLabel(QStringLiteral("Minutes"), row);
    rowLayout->addWidget(form.CBAutomaticallyDelete);
    rowLayout->addSpacing(4);
    rowLayout->addWidget(form.Edit4);
    rowLayout->addSpacing(7);
    rowLayout->addWidget(form.LMinutes);
    // The stretch takes the rest of the 500-pixel row, keeping the three items packed to the left.
    rowLayout->addStretch(1);

    form.CBDisableMOTD = MakeCheckBox(page, "Disable Message of the Day", 72, 72, 500, Qt::Checked);
    form.CBDisableUpdates =
        MakeCheckBox(page, "Disable Automatic Updates", 72, 104, 500, Qt::Checked);
    form.CBAutoStart = MakeCheckBox(page, "Automatically start Tarvik", 72, 136, 500, Qt::Checked);

    MakeLabel(page, "Language:", 72, 170, 70);
    form.CBLanguage = new QComboBox(page);
    form.CBLanguage->setGeometry(144, 166, 145, 21);
    // The item order is the index that ReadSettings and WriteSettings convert to and from a
    // language id.
    form.CBLanguage->addItems(
        {QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Espagnol")});
}

void BuildListsPage(TMainForm& form) {
    QWidget* page =
        MakePage(form.PageControl1, "page3", "Edit Cookie Lists (Warning: Experts only!)");
    form.TSLists = page;

    QVBoxLayout* lines = MakeTextColumn(page, 8, 40, 641, 150);
    for (const char* text :
         {"If you want to specify some sites, which should be explicitly white- or blacklisted, "
          "you "
          "can do so here.",
          "The whitelist is checked first - if the cookie's URL matches your pattern, it will not "
          "be "
          "deleted.",
          "If the cookie wasn't whitelisted, it will be deleted, if it matches a pattern in the "
          "blacklist.",
          "In case the cookie survived both lists, it will stay on your computer."}) {
        // AddLine returns the label, so each line takes the lists' text color as it is added.
        SetTextColor(AddLine(lines, text), kListsText);
    }

    MakePictureButton(page, "Edit lists", 8, 200, form.IBEditWhitelist, form.LEditWhitelist);
}

TLinkLabel* MakeLink(QWidget* page, const QString& text, int y) {
    auto* link = new TLinkLabel(text, page);
    // 24 pixels from the left and 8 from the right: 657 - 32 = 625 wide.
    link->setGeometry(24, y, kPageWidth - 24 - 8, 14);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    return link;
}

void BuildAboutPage(TMainForm& form) {
    QWidget* page = MakePage(form.PageControl1, "page4", "About us");
    form.TSAbout = page;

    QVBoxLayout* lines = MakeTextColumn(page, 24, 40, 600, 60);
    AddLine(lines, "Tarvik was built to stop companies from spying");
    AddLine(lines, "on your behaviour and track your paths in the internet.");
    AddLine(lines, "This software is free to use. Now it is up to you:");

    // The links step 24 pixels down the page, at 120, 144, 168 and 192.
    form.LTellYourFriends = MakeLink(
        page, QStringLiteral("Join the movement and tell your friends how to become free again."),
        120);
    form.LFeedback =
        MakeLink(page, QStringLiteral("Give us feedback in The-Tarvik-Project Blog"), 144);
    form.LHelpUsGrow = MakeLink(page, QStringLiteral("Help us grow."), 168);
    form.Label15 =
        MakeLink(page, QStringLiteral("Contact us: ") + QString::fromUtf8(kContactAddress), 192);
}

void BuildHelpPage(TMainForm& form) {
    QWidget* page = MakePage(form.PageControl1, "page5", "We need your help");
    form.TSHelp = page;

    QVBoxLayout* lines = MakeTextColumn(page, 8, 30, 641, 190);
    // appeal must live until AddLine has turned its c_str() into a QString, which happens inside
    // that call.
    const std::string appeal = std::string("To free as many people as possible ") +
                               kProjectWebSiteName + " needs your help.";
    QLabel* lead = AddLine(lines, appeal.c_str());
    // Centered across the column's full width, unlike the lines below it.
    lead->setAlignment(Qt::AlignHCenter);
    lines->addSpacing(8);
    AddLine(lines, "If you do not find the Tarvik software in your language, please");
    AddLine(lines, "help us develop it.");
    lines->addSpacing(8);
    SetBold(AddLine(lines, "Translations:"));

    // The address follows its sentence in every language.
    auto* contactRow = new QHBoxLayout;
    contactRow->setSpacing(4);
    contactRow->addWidget(
        new QLabel(QStringLiteral("Please contact us and we will send you the language file:")));
    form.Label34 = new TLinkLabel(QString::fromUtf8(kContactAddress));
    SetTextColor(form.Label34, kHeadingGreen);
    contactRow->addWidget(form.Label34);
    // The stretch keeps the address right after the sentence instead of at the row's far end.
    contactRow->addStretch(1);
    // The row had no parent; adding it here places it in the column and makes its widgets children
    // of the column widget.
    lines->addLayout(contactRow);

    lines->addSpacing(8);
    SetBold(AddLine(lines, "Donations"));
    AddLine(lines,
            "It is absolutely voluntary, but would help the movement a lot. Our volunteers work "
            "for free");
    AddLine(lines,
            "but we still have very high costs (server, lawyers etc.). If you can give us a little "
            "donation,");
    AddLine(lines, "it would help us a lot.");

    form.EditAmount = MakeEdit(page, "", 8, 224, 49);
    form.EditCents = MakeEdit(page, ".00", 56, 224, 25);
    form.EditCents->setReadOnly(true);
    // The cents box shows a fixed .00 and takes no focus, so typing goes only into the amount.
    form.EditCents->setFocusPolicy(Qt::NoFocus);
    form.SelectCurr = new QComboBox(page);
    form.SelectCurr->setGeometry(80, 224, 49, 21);
    form.SelectCurr->addItems({QStringLiteral("EUR"), QStringLiteral("USD")});
    form.SelectCurr->setCurrentIndex(0);
    form.Button3 = new QPushButton(QStringLiteral("Donate"), page);
    form.Button3->setGeometry(136, 224, 75, 21);
}

}  // namespace

void TMainForm::BuildWindow() {
    setWindowTitle(QStringLiteral("Tarvik"));
    // Together with the fixed size below, the only title bar button asked for is close.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The same 665 by 358 as the background picture from BuildHeader.
    setFixedSize(665, 358);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(206, 206, 206));
    setPalette(palette);
    // With auto-fill on, this gray fills the window behind the background picture.
    setAutoFillBackground(true);
    QFont windowFont = font();
    windowFont.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    windowFont.setPixelSize(11);
    // Set before any control is built, so every control inherits it and the check boxes' size
    // hints are measured in it.
    setFont(windowFont);

    BuildHeader(*this);

    // The pages sit inside a narrow frame of the window's background, as the design has them.
    PageControl1 = new QStackedWidget(this);
    PageControl1->setGeometry(0, 62, 665, 276);
    // Left and right 4 leave 665 - 8 = 657; the bottom margin 276 - 4 - 266 = 6 leaves 266, so
    // every page gets kPageWidth by kPageHeight.
    PageControl1->setContentsMargins(4, 4, 4, 276 - 4 - kPageHeight);
    BuildStartPage(*this);
    BuildFriendsPage(*this);
    BuildSettingsPage(*this);
    BuildListsPage(*this);
    BuildAboutPage(*this);
    BuildHelpPage(*this);

    BuildFooter(*this);

    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Called last, once every field the builders set holds its control.
    ConnectHandlers();
}

}  // namespace tarvik
