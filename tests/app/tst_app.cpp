// The main window: start state, remembered credentials, filter radios, the
// board's context menu and "Save Report", and the general error handler.

#include "app/messages.h"
#include "app/pagelayout.h"
#include "app/tform1.h"
#include "base/codepage.h"
#include "board/boardmodel.h"
#include "feedrecord.h"
#include "pictures.h"
#include "report/reportfile.h"
#include "service/config.h"
#include "signedinwindow.h"
#include "testfiles.h"
#include "tests/support/boardfill.h"
#include "testserver.h"
#include "windowpart.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Builds one board row for the tests. It fills a FeedRecord with the home side, league and status
// (status defaults to "SOON"), then applies the three numbers as pr1, prx and pr2.
// saveReportFilledBoard shows how they come out: match("Alpha", ..., "25", "0", "-12") writes 25,
// 0 and -12 into the report's three "%" cells.
MatchRecord match(const char* home, const char* liga, const char* pr1, const char* prx,
                  const char* pr2, const char* status = "SOON") {
    return FeedRecord{.home = home, .liga = liga, .status = status}.changes(pr1, prx, pr2).fields();
}

// The report's rows as the board holds them, one list of cell lines per row.
QList<QByteArray> reportLines(const QByteArray& file) {
    // Splitting "a\r\nb\r\n" on '\n' gives "a\r", "b\r" and a final empty piece. The empty piece
    // is dropped, then each '\r' is chopped, which leaves "a" and "b". A report that lacks its
    // last line break loses nothing.
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// Returns the caption of a label, button or line edit, tried in that order. Any other widget gives
// an empty string, so a captions row naming such a control fails on the comparison rather than
// crashing.
QString textOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return {};
}

} // namespace

// A Qt Test class: each private slot runs as a test function, and each slot ending in _data
// supplies the rows for the slot of the same name. initTestCase runs once before all of them and
// init runs before each one. The four fields are shared by every test, which is why init resets
// them.
class TestApp : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();

    void errorBoxText_data();
    void errorBoxText();
    void guardedShowsTheErrorAndGoesOn();

    void startState();
    void firstFrameFirst();
    void windowFrame();
    void controlPlaces_data();
    void controlPlaces();
    void backdropAsRendered_data();
    void backdropAsRendered();
    void tabIconAsRendered_data();
    void tabIconAsRendered();
    void captions_data();
    void captions();
    void focusAndFonts();
    void boardGrid();
    void pageSwitch();
    void hiddenPageUnreachable_data();
    void hiddenPageUnreachable();
    void controlsWhileALoadRuns();
    void linkOpensTheSite();

    void loadCredentials_data();
    void loadCredentials();
    void credentialsDirectoryIsNoFile();
    void unreadableCredentials_data();
    void unreadableCredentials();
    void saveCredentials();
    void saveCredentialsReplacesOwnerOnly();
    void saveCredentialsFails_data();
    void saveCredentialsFails();
    void forgetCredentials();

    void radioChangesRunOneLoad();

    void contextMenu_data();
    void contextMenu();
    void flagPictureCentred_data();
    void flagPictureCentred();
    void saveReportEmptyBoard();
    void saveReportFilledBoard();
    void saveReportFollowsSorting();
    void saveReportCannotCreate();
    void saveReportWriteFails();

  private:
    std::unique_ptr<TForm1> makeForm(const QString& dir);
    void clickHeader(TForm1& form, int column);

    XdgFolders xdg_;
    // The URLs the window asked the desktop to open, read through urls_.opened; init empties it
    // before each test.
    UrlRecorder urls_;
    // The message sink that makeForm hands to every window it builds. Tests compare its errors and
    // messages lists, which init clears.
    RecordingMessageSink sink_;
    // A fresh temporary folder for each test. init replaces it, so every test starts with no
    // qor.log and no report.html.
    std::unique_ptr<QTemporaryDir> dir_;
};

// Runs once. If the XDG folder setup reports failure, no test runs.
void TestApp::initTestCase() {
    QVERIFY(xdg_.ok());
    // Feed loads started here fail at once: nothing listens on that port.
    qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:1");
}

// Runs before every test function and every data row. Replacing dir_ destroys the previous test's
// folder together with whatever files that test left behind.
void TestApp::init() {
    urls_.opened.clear();
    sink_.messages.clear();
    sink_.errors.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Builds a window on the shared sink_, working in the given folder. Most tests pass dir_->path();
// saveReportCannotCreate passes a subfolder that does not exist.
std::unique_ptr<TForm1> TestApp::makeForm(const QString& dir) {
    return std::make_unique<TForm1>(&sink_, QDir(dir));
}

// Clicks the middle of one header section of the board grid. saveReportFollowsSorting uses this to
// sort by a column.
void TestApp::clickHeader(TForm1& form, int column) {
    QHeaderView* header = part<QTableView>(form, "NG")->horizontalHeader();
    // sectionViewportPosition already allows for horizontal scrolling. Adding half the section's
    // width and taking half the header's height puts the click in the centre of the section.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The rows pin ErrorBoxText's rule to character codes. A stop is added when the last character
// sorts after '.', as letters, digits and '/' do. ')', '!', '"' and '.' itself sort at or before
// '.', so they get none. An empty message stays empty and gains no stop.
void TestApp::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a stop") << "abc"
                                        << "abc.";
    QTest::newRow("digit gets a stop") << "Error 5"
                                       << "Error 5.";
    QTest::newRow("closing parenthesis sorts before the stop") << "List index out of bounds (1)"
                                                               << "List index out of bounds (1)";
    QTest::newRow("stop already there") << "x."
                                        << "x.";
    QTest::newRow("exclamation mark sorts before the stop") << "Failed!"
                                                            << "Failed!";
    QTest::newRow("quote sorts before the stop") << "Cannot open \"a\""
                                                 << "Cannot open \"a\"";
    QTest::newRow("slash sorts after the stop") << "/tmp/"
                                                << "/tmp/.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestApp::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

// Checks that Guarded catches an Error and a std::runtime_error alike, hands each to the sink as
// error text with ErrorBoxText's stop added, and lets the caller go on. Three calls run, so
// stepsDone reaches 3. A local sink keeps these errors out of sink_.
void TestApp::guardedShowsTheErrorAndGoesOn() {
    RecordingMessageSink sink;
    int stepsDone = 0;
    Guarded(sink, [&] {
        ++stepsDone;
        throw Error(QStringLiteral("Cannot create file \"x\". No space left on device"));
    });
    Guarded(sink, [&] {
        ++stepsDone;
        throw std::runtime_error("plain failure");
    });
    Guarded(sink, [&] { ++stepsDone; });
    QCOMPARE(stepsDone, 3);
    // Both texts end in a letter, so each gains a stop: "...on device" becomes "...on device." and
    // "plain failure" becomes "plain failure.". Nothing lands in messages.
    QCOMPARE(sink.errors,
             QStringList({"Cannot create file \"x\". No space left on device.", "plain failure."}));
    QVERIFY(sink.messages.isEmpty());
}

// A window built on an empty folder: the "About" page current and its tab the only visible one,
// "All" checked, an empty board, empty credential boxes, no load started and nothing reported.
void TestApp::startState() {
    auto form = makeForm(dir_->path());
    QCOMPARE(form->windowTitle(), QStringLiteral("Vantrel"));
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    QVERIFY(part<QTabWidget>(*form, "Page")->isTabVisible(0));
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(1));
    QCOMPARE(part<QTabWidget>(*form, "Page")->widget(0), part<QWidget>(*form, "spSkinTabSheet1"));
    QCOMPARE(part<QTabWidget>(*form, "Page")->widget(1), part<QWidget>(*form, "spSkinTabSheet2"));
    QCOMPARE(part<QTabWidget>(*form, "Page")->tabText(0), QStringLiteral("About"));
    QCOMPARE(part<QTabWidget>(*form, "Page")->tabText(1), QStringLiteral("Football"));
    QVERIFY(!part<QTabWidget>(*form, "Page")->tabIcon(0).isNull());
    QVERIFY(!part<QTabWidget>(*form, "Page")->tabIcon(1).isNull());

    QVERIFY(part<QRadioButton>(*form, "f0")->isChecked());
    QVERIFY(!part<QRadioButton>(*form, "f1")->isChecked() &&
            !part<QRadioButton>(*form, "f2")->isChecked() &&
            !part<QRadioButton>(*form, "f3")->isChecked());
    QCOMPARE(form->DropThreshold(), 1);
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), QStringLiteral("Count: 0"));
    QVERIFY(part<QLabel>(*form, "status")->text().isEmpty());
    QVERIFY(part<QLineEdit>(*form, "loginedit")->text().isEmpty());
    QVERIFY(part<QLineEdit>(*form, "passedit")->text().isEmpty());
    QCOMPARE(part<QLineEdit>(*form, "passedit")->echoMode(), QLineEdit::Password);
    QVERIFY(!part<QCheckBox>(*form, "zap")->isChecked());
    QCOMPARE(part<BoardModel>(*form, "board")->rows(), 0);
    QVERIFY(form->userLogin().isEmpty() && form->userPassword().isEmpty());
    QCOMPARE(form->feedLoadCount(), 0);
    QVERIFY(sink_.errors.isEmpty() && sink_.messages.isEmpty());
    // Building the window only reads qor.log; it does not create the file.
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("qor.log"))));
}

// With Build::FirstFrameFirst the constructor builds only the sign-in page. The board page and the
// "boardSession" object appear once the window has been shown.
void TestApp::firstFrameFirst() {
    TForm1 form(&sink_, QDir(dir_->path()), nullptr, TForm1::Build::FirstFrameFirst);
    QTabWidget* pages = part<QTabWidget>(form, "Page");
    // Before its first frame the window holds the sign-in page alone.
    QCOMPARE(pages->count(), 1);
    QCOMPARE(pages->widget(0), part<QWidget>(form, "spSkinTabSheet1"));
    QVERIFY(!form.findChild<QWidget*>(QStringLiteral("spSkinTabSheet2")));
    QVERIFY(!form.findChild<QObject*>(QStringLiteral("boardSession")));

    form.show();
    // QTRY_VERIFY keeps processing events until the board page exists, or until Qt Test's default
    // timeout runs out.
    QTRY_VERIFY(form.findChild<QWidget*>(QStringLiteral("spSkinTabSheet2")));
    // Then the window is as one made whole: the board page behind a hidden,
    // disabled tab, and every control answering.
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(pages->isTabVisible(0) && pages->isTabEnabled(0));
    QVERIFY(!pages->isTabVisible(1));
    QVERIFY(!pages->tabBar()->isTabEnabled(1));
    QCOMPARE(pages->widget(1), part<QWidget>(form, "spSkinTabSheet2"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Football"));
    QVERIFY(!pages->tabIcon(1).isNull());
    QVERIFY(form.findChild<QObject*>(QStringLiteral("boardSession")));
    QVERIFY(part<QRadioButton>(form, "f0")->isChecked());
    QCOMPARE(form.feedLoadCount(), 0);
    QVERIFY(!form.isBusy());
    // The link still opens the site after the deferred build, and it opens exactly one URL.
    QTest::mouseClick(part<LinkLabel>(form, "spSkinLinkLabel2"), Qt::LeftButton);
    QCOMPARE(urls_.opened, QList<QUrl>({QUrl(QStringLiteral("http://") + SiteHost())}));
    QVERIFY(sink_.errors.isEmpty() && sink_.messages.isEmpty());
}

// Checks that the window has a fixed size: minimum and maximum equal the size, so it cannot be
// resized. It also has no maximize button.
void TestApp::windowFrame() {
    auto form = makeForm(dir_->path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->size(), QSize(803, 589));
    QCOMPARE(form->minimumSize(), QSize(803, 589));
    QCOMPARE(form->maximumSize(), QSize(803, 589));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // Centred on the screen, give or take the frame the window system adds; a
    // screen narrower than the window keeps it at its left edge.
    const QRect screen = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    // Slack is the frame's extra height over the client area plus one pixel. For example, a
    // 619-pixel frame around the 589-pixel client gives 31. The centre may be off by that much in
    // either direction.
    const int slack = frame.height() - form->height() + 1;
    QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= slack);
    // When the screen is narrower than the frame, the window sits at the screen's left edge, so
    // its horizontal centre is not checked.
    if (screen.width() >= frame.width())
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= slack);

    // The page control fills the client area: 20-pixel tabs over 801 x 567 pages.
    QCOMPARE(part<QTabWidget>(*form, "Page")->geometry(), QRect(0, 0, 803, 589));
    QCOMPARE(part<QTabWidget>(*form, "Page")->tabBar()->height(), 20);
    // The 589-pixel height less the 20-pixel tab bar leaves 569 pixels, of which the page takes
    // 567. The page width of 801 is the window's 803 less 2.
    QCOMPARE(part<QWidget>(*form, "spSkinTabSheet1")->size(), QSize(801, 567));
    QCOMPARE(part<QTabWidget>(*form, "Page")->tabBar()->font().pixelSize(), 14);
}

// Each rectangle is a control's geometry, so it is given in its parent's coordinates. The login
// controls sit on the sign-in page; the count and radios sit on the strip; the grid sits on the
// board page.
void TestApp::controlPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("backdrop fills the page") << "Image1" << QRect(0, 0, 801, 567);
    QTest::newRow("login box") << "loginedit" << QRect(424, 280, 273, 18);
    QTest::newRow("password box") << "passedit" << QRect(424, 344, 273, 21);
    QTest::newRow("remember") << "zap" << QRect(424, 384, 89, 25);
    QTest::newRow("login button") << "logb" << QRect(496, 416, 113, 25);
    QTest::newRow("strip") << "spSkinPanel1" << QRect(0, 0, 801, 21);
    // The count label ends at x 696 + 104 = 800, the last pixel of the 801-wide strip. A height of
    // 19 at y 1 leaves one pixel above and one below inside the 21-pixel strip.
    QTest::newRow("count docked right") << "fcount" << QRect(696, 1, 104, 19);
    QTest::newRow("grid below the strip") << "NG" << QRect(0, 21, 801, 546);
    // The radios are taller than the strip they stand in and are centred on it.
    QTest::newRow("All") << "f0" << QRect(8, -2, 49, 25);
    // Centring a 25-pixel radio on the 21-pixel strip gives y (21 - 25) / 2 = -2, the same for all
    // four radios.
    QTest::newRow(">10 %") << "f1" << QRect(64, -2, 57, 25);
    QTest::newRow(">20 %") << "f2" << QRect(128, -2, 65, 25);
    QTest::newRow(">30 %") << "f3" << QRect(192, -2, 65, 25);
}

// findChild searches the whole widget tree by object name, so one slot covers controls on either
// page and on the strip.
void TestApp::controlPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    auto form = makeForm(dir_->path());
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
}

// Ratio 1.0 and ratio 2.0 each produce a separate row.
void TestApp::backdropAsRendered_data() {
    QTest::addColumn<qreal>("pixelRatio");
    QTest::newRow("the build's rendering") << 1.0;
    QTest::newRow("rendered at start") << 2.0;
}

// The sign-in page's backdrop looks the same whether the build rendered it
// ahead or the program renders it from the SVG.
void TestApp::backdropAsRendered() {
    QFETCH(qreal, pixelRatio);
    const QString backdrop = QStringLiteral(":/vantrel/backdrop.svg");
    const QPixmap shown = StretchedPicture(backdrop, PageSize, pixelRatio);
    const QPixmap rendered = RenderedPicture(backdrop, PageSize, pixelRatio);
    // The pixmap's size is given in device pixels, so it is PageSize times the ratio, doubled in
    // both directions at 2.0.
    QCOMPARE(shown.size(), PageSize * pixelRatio);
    QCOMPARE(shown.devicePixelRatio(), pixelRatio);
    QCOMPARE(shown.hasAlphaChannel(), rendered.hasAlphaChannel());
    // Both images are converted to one format before comparing, so pixel() returns comparable ARGB
    // values whatever format each pixmap was stored in.
    const QImage shownPixels = shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage renderedPixels =
        rendered.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Stops at the first differing pixel. The failure names its x and y and both colours as
    // 8-digit hexadecimal ARGB values.
    for (int y = 0; y < shownPixels.height(); ++y)
        for (int x = 0; x < shownPixels.width(); ++x)
            if (shownPixels.pixel(x, y) != renderedPixels.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 against %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shownPixels.pixel(x, y), 8, 16)
                                     .arg(renderedPixels.pixel(x, y), 8, 16)));
}

// Rows cover both icon resources: off and on states, twice the pixel density, and the disabled and
// active modes.
void TestApp::tabIconAsRendered_data() {
    QTest::addColumn<QString>("resource");
    QTest::addColumn<qreal>("pixelRatio");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QIcon::State>("state");
    const QString about = QStringLiteral(":/vantrel/tab-about.svg");
    const QString football = QStringLiteral(":/vantrel/tab-football.svg");
    QTest::newRow("about: the build's rendering") << about << 1.0 << QIcon::Normal << QIcon::Off;
    QTest::newRow("about: selected") << about << 1.0 << QIcon::Normal << QIcon::On;
    QTest::newRow("football: scaled down at build time")
        << football << 1.0 << QIcon::Normal << QIcon::Off;
    QTest::newRow("about: twice the pixels") << about << 2.0 << QIcon::Normal << QIcon::Off;
    QTest::newRow("about: disabled") << about << 1.0 << QIcon::Disabled << QIcon::Off;
    QTest::newRow("football: active") << football << 1.0 << QIcon::Active << QIcon::Off;
}

// A tab's icon looks the same whether the build rendered it ahead or the
// SVG's own icon engine draws it, in every mode and at any pixel ratio.
void TestApp::tabIconAsRendered() {
    QFETCH(QString, resource);
    QFETCH(qreal, pixelRatio);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QIcon::State, state);
    // Every icon is asked for at a logical 16 x 16. The ratio only changes how many device pixels
    // the pixmaps hold.
    const QSize size(16, 16);
    const QIcon shown = PictureIcon(resource, size);
    const QIcon svg(resource);
    // The reported logical size must match before any pixels are compared.
    QCOMPARE(shown.actualSize(size, mode, state), svg.actualSize(size, mode, state));
    const QPixmap shownPixmap = shown.pixmap(size, pixelRatio, mode, state);
    const QPixmap svgPixmap = svg.pixmap(size, pixelRatio, mode, state);
    QCOMPARE(shownPixmap.devicePixelRatio(), svgPixmap.devicePixelRatio());
    // An empty difference string means the two images match. Otherwise the string becomes the
    // failure message.
    const QString difference = FirstPixelDifference(shownPixmap.toImage(), svgPixmap.toImage());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Painted into a box, as a style may draw it.
    QImage shownPainted(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    shownPainted.setDevicePixelRatio(pixelRatio);
    shownPainted.fill(Qt::transparent);
    // The copy is taken after the fill, so both images start identical. Painting into one detaches
    // it from the other.
    QImage svgPainted = shownPainted;
    // Each icon paints into its own image, centred as a style would draw it. The painter ends with
    // each loop pass, before the images are compared.
    for (auto [icon, image] : {std::pair{&shown, &shownPainted}, {&svg, &svgPainted}}) {
        QPainter painter(image);
        icon->paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode, state);
    }
    const QString paintedDifference = FirstPixelDifference(shownPainted, svgPainted);
    QVERIFY2(paintedDifference.isEmpty(), qPrintable(paintedDifference));
}

// Expected captions by object name, read through textOf. The fcount row also covers the count
// shown before any load.
void TestApp::captions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("version") << "spSkinShadowLabel1"
                             << "Version 2.6.2";
    QTest::newRow("login label") << "spSkinStdLabel4"
                                 << "LOGIN";
    QTest::newRow("password label") << "spSkinStdLabel5"
                                    << "PASSWORD";
    QTest::newRow("remember") << "zap"
                              << "Remember";
    QTest::newRow("login button") << "logb"
                                  << "LOGIN";
    QTest::newRow("All") << "f0"
                         << "All";
    QTest::newRow(">10 %") << "f1"
                           << ">10 %";
    QTest::newRow(">20 %") << "f2"
                           << ">20 %";
    QTest::newRow(">30 %") << "f3"
                           << ">30 %";
    QTest::newRow("count") << "fcount"
                           << "Count: 0";
}

void TestApp::captions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    auto form = makeForm(dir_->path());
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(textOf(control), caption);
}

// The check box, LOGIN button and radios all take no keyboard focus, while the login box still
// takes Tab focus.
void TestApp::focusAndFonts() {
    auto form = makeForm(dir_->path());
    for (QWidget* control : std::initializer_list<QWidget*>{
             part<QCheckBox>(*form, "zap"), part<QPushButton>(*form, "logb"),
             part<QRadioButton>(*form, "f0"), part<QRadioButton>(*form, "f1"),
             part<QRadioButton>(*form, "f2"), part<QRadioButton>(*form, "f3")})
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
    QVERIFY(part<QLineEdit>(*form, "loginedit")->focusPolicy() & Qt::TabFocus);

    // Corner labels: the version in bold 16 pixels, the link underlined 14,
    // each ending where its designed box ends.
    QCOMPARE(part<QLabel>(*form, "spSkinShadowLabel1")->font().pixelSize(), 16);
    QVERIFY(part<QLabel>(*form, "spSkinShadowLabel1")->font().bold());
    // QRect::right() is the last pixel column, so adding 1 gives the edge after it. The version
    // label ends at 707 + 83 = 790, and the link at 702 + 83 = 785.
    QCOMPARE(part<QLabel>(*form, "spSkinShadowLabel1")->geometry().right() + 1, 707 + 83);
    QCOMPARE(part<QLabel>(*form, "spSkinShadowLabel1")->y(), 6);
    QCOMPARE(part<LinkLabel>(*form, "spSkinLinkLabel2")->font().pixelSize(), 14);
    QVERIFY(part<LinkLabel>(*form, "spSkinLinkLabel2")->font().underline());
    QCOMPARE(part<LinkLabel>(*form, "spSkinLinkLabel2")->geometry().right() + 1, 702 + 83);
    QCOMPARE(part<LinkLabel>(*form, "spSkinLinkLabel2")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(part<QLineEdit>(*form, "loginedit")->font().pixelSize(), 14);
}

// Checks that the board model drives the grid, and checks the grid's width and behaviour settings.
// The width loop starts at column 1 and reads widths[column - 1], so column 3, the home side, must
// be 140 pixels. Column 0 is not width-checked.
void TestApp::boardGrid() {
    auto form = makeForm(dir_->path());
    QTableView* grid = part<QTableView>(*form, "NG");
    QCOMPARE(grid->model(), part<BoardModel>(*form, "board"));
    QVERIFY(grid->isColumnHidden(ColId));
    // Flag, time, home, away, then old, current and % for 1, X and 2, score, status.
    const QList<int> widths = {30, 42, 140, 127, 35, 35, 40, 35, 40, 40, 35, 38, 40, 40, 60};
    QCOMPARE(grid->model()->columnCount(), 16);
    for (int column = 1; column < 16; ++column)
        QCOMPARE(grid->columnWidth(column), widths.at(column - 1));
    QVERIFY(!grid->verticalHeader()->isVisible());
    QVERIFY(grid->horizontalHeader()->sectionsClickable());
    QVERIFY(!grid->showGrid());
    // No edit triggers and single-item selection: a click selects one cell and never opens an
    // editor.
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectItems);
}

// ShowBoardPage makes the board page current and swaps tab visibility, so only its tab shows.
void TestApp::pageSwitch() {
    auto form = makeForm(dir_->path());
    form->ShowBoardPage();
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 1);
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(0));
    QVERIFY(part<QTabWidget>(*form, "Page")->isTabVisible(1));
}

// Builds twelve rows: six inputs, once on the sign-in page and once on the board page. Each row is
// named "<input> <page>". The row lambda returns the QTestData so each call can stream its wheel,
// key and modifier columns.
void TestApp::hiddenPageUnreachable_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("wheel"); // angle delta over the tab strip; 0: a key instead
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    for (const bool signedIn : {false, true}) {
        const char* page = signedIn ? "on the board" : "in the login box";
        const auto row = [&](const char* input) -> QTestData& {
            return QTest::addRow("%s %s", input, page) << signedIn;
        };
        // 120 is one wheel notch in Qt's angle delta units; a negative value scrolls down. A row
        // with a wheel value uses key 0 and sends no key.
        row("wheel down") << -120 << 0 << 0;
        row("wheel up") << 120 << 0 << 0;
        row("Ctrl+Tab") << 0 << int(Qt::Key_Tab) << ctrl;
        // Qt reports Shift+Tab as Key_Backtab, so that key is sent with Ctrl+Shift.
        row("Ctrl+Shift+Tab") << 0 << int(Qt::Key_Backtab) << ctrlShift;
        row("Ctrl+PgDown") << 0 << int(Qt::Key_PageDown) << ctrl;
        row("Ctrl+PgUp") << 0 << int(Qt::Key_PageUp) << ctrl;
    }
}

// For each row, sends the wheel or key input twice and checks that the hidden page never becomes
// current. Each input goes to the focused control or to the tab bar of whichever page is shown.
void TestApp::hiddenPageUnreachable() {
    QFETCH(bool, signedIn);
    QFETCH(int, wheel);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto form = makeForm(dir_->path());
    if (signedIn) {
        form->ShowBoardPage();
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match("Alpha", "", "1", "1", "1")));
    }
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QWidget* const page = signedIn ? part<QWidget>(*form, "spSkinTabSheet2")
                                   : part<QWidget>(*form, "spSkinTabSheet1");
    // The cast gives both branches of the conditional the type QWidget*.
    QWidget* const focus = signedIn ? static_cast<QWidget*>(part<QTableView>(*form, "NG"))
                                    : part<QLineEdit>(*form, "loginedit");
    focus->setFocus();

    // Each input twice: a second step must not reach the hidden page either.
    for (int step = 0; step < 2; ++step) {
        if (wheel != 0) {
            QTabBar* bar = part<QTabWidget>(*form, "Page")->tabBar();
            // The wheel event goes straight to the tab bar, at the centre of the current tab,
            // where a mouse over the tab strip would deliver it.
            const QPointF at =
                bar->tabRect(part<QTabWidget>(*form, "Page")->currentIndex()).center();
            QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, wheel), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &event);
        } else {
            QTest::keyClick(focus, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QCOMPARE(part<QTabWidget>(*form, "Page")->currentWidget(), page);
        // Checks the tab bar's own index as well as the tab widget's current page.
        QCOMPARE(part<QTabWidget>(*form, "Page")->tabBar()->currentIndex(), signedIn ? 1 : 0);
    }
    QCOMPARE(part<QTabWidget>(*form, "Page")->isTabVisible(0), !signedIn);
    QCOMPARE(part<QTabWidget>(*form, "Page")->isTabVisible(1), signedIn);
    // None of these inputs starts a feed download.
    QCOMPARE(form->feedLoadCount(), 0);
}

// The server accepts the feed request and never answers, which keeps the window in the middle of a
// load. The scope guard points the service host back at the unreachable address on every way out,
// including a failed check that returns early.
void TestApp::controlsWhileALoadRuns() {
    TestServer server;
    Answer hang;
    hang.hang = true;
    server.route("/login/vantrel.php", hang);
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    const auto restoreHost = qScopeGuard([] { qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:1"); });
    auto form = makeForm(dir_->path());
    form->ShowBoardPage();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QSignalSpy requested(&server, &TestServer::requestReceived);
    // Clicking ">20 %" on the board page starts a load. requested.wait returns once the server has
    // seen the request, or fails after HungMs.
    QTest::mouseClick(part<QRadioButton>(*form, "f2"), Qt::LeftButton, {}, QPoint(10, 12));
    QVERIFY(requested.wait(HungMs));
    // LOGIN and the radios would start another request; the rest stays usable.
    for (QWidget* control : std::initializer_list<QWidget*>{
             part<QPushButton>(*form, "logb"), part<QRadioButton>(*form, "f0"),
             part<QRadioButton>(*form, "f1"), part<QRadioButton>(*form, "f2"),
             part<QRadioButton>(*form, "f3")})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    for (QWidget* control : std::initializer_list<QWidget*>{
             part<QLineEdit>(*form, "loginedit"), part<QLineEdit>(*form, "passedit"),
             part<QCheckBox>(*form, "zap"), part<QTableView>(*form, "NG")})
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    // The status label shows this text while the request hangs.
    QCOMPARE(part<QLabel>(*form, "status")->text(), QStringLiteral("Downloading the feed"));
}

// Checks that the link shows the site's address and that a left click opens it once.
void TestApp::linkOpensTheSite() {
    auto form = makeForm(dir_->path());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(part<LinkLabel>(*form, "spSkinLinkLabel2")->text(),
             QStringLiteral("http://") + SiteHost());
    QTest::mouseClick(part<LinkLabel>(*form, "spSkinLinkLabel2"), Qt::LeftButton);
    QCOMPARE(urls_.opened, QList<QUrl>({QUrl(QStringLiteral("http://") + SiteHost())}));
    // A right click is no click on the link.
    QTest::mouseClick(part<LinkLabel>(*form, "spSkinLinkLabel2"), Qt::RightButton);
    // Still one URL after the right click.
    QCOMPARE(urls_.opened.size(), 1);
}

// Each row is a qor.log content and the state the window starts in. CR LF, LF and CR all end
// lines, and a last line without a break still counts. Lines after the second are ignored, and
// spaces are kept. With fewer than two lines the error names the count found: one line gives (1),
// an empty file (0). "Remember" is checked whenever the file exists, even when an error is
// reported.
void TestApp::loadCredentials_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");

    // A null string; error.isEmpty() treats it as "no error expected".
    const QString none;
    QTest::newRow("no file") << false << QByteArray() << false << ""
                             << "" << none;
    QTest::newRow("two lines, CR LF") << true << QByteArray("user\r\nsecret\r\n") << true << "user"
                                      << "secret" << none;
    QTest::newRow("two lines, LF") << true << QByteArray("user\nsecret\n") << true << "user"
                                   << "secret" << none;
    QTest::newRow("two lines, CR") << true << QByteArray("user\rsecret\r") << true << "user"
                                   << "secret" << none;
    QTest::newRow("two lines, no final break")
        << true << QByteArray("user\r\nsecret") << true << "user"
        << "secret" << none;
    QTest::newRow("three lines: the third is ignored")
        << true << QByteArray("user\r\nsecret\r\nmore\r\n") << true << "user"
        << "secret" << none;
    QTest::newRow("blanks at the ends survive")
        << true << QByteArray(" user \r\n secret \r\n") << true << " user "
        << " secret " << none;
    QTest::newRow("two empty lines") << true << QByteArray("\r\n\r\n") << true << ""
                                     << "" << none;
    // Single bytes outside ASCII are read through the code page the row names, and must come out
    // as the login and password strings given here.
    QTest::newRow("Windows-1251 letters")
        << true << QByteArray("\xcf\xe5\xf2\xff\r\n\xef\xe0\xf0\xee\xeb\xfc\r\n") << true
        << QString::fromUtf8("Петя") << QString::fromUtf8("пароль") << none;
    QTest::newRow("one line") << true << QByteArray("user\r\n") << true << "user"
                              << ""
                              << "List index out of bounds (1)";
    QTest::newRow("one line, no break") << true << QByteArray("user") << true << "user"
                                        << ""
                                        << "List index out of bounds (1)";
    QTest::newRow("empty file") << true << QByteArray() << true << ""
                                << ""
                                << "List index out of bounds (0)";
    // The explicit size keeps the NUL inside the array: 4 + 1 + 2 + 6 + 2 = 15 bytes. Text stops
    // at the NUL, so only "user" is read and the count is 1.
    QTest::newRow("a NUL ends the text")
        << true << QByteArray("user\0\r\nsecret\r\n", 15) << true << "user"
        << ""
        << "List index out of bounds (1)";
}

void TestApp::loadCredentials() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(bool, remember);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, error);

    if (fileExists)
        writeFile(dir_->filePath(QStringLiteral("qor.log")), content);
    auto form = makeForm(dir_->path());

    QCOMPARE(part<QCheckBox>(*form, "zap")->isChecked(), remember);
    QCOMPARE(part<QLineEdit>(*form, "loginedit")->text(), login);
    QCOMPARE(part<QLineEdit>(*form, "passedit")->text(), password);
    // At most one error may be reported, and only when the row expects one.
    QCOMPARE(sink_.errors, error.isEmpty() ? QStringList() : QStringList{error});
    QVERIFY(sink_.messages.isEmpty());
    // Whatever the file, the window opens signed out with the "About" tab alone.
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    QVERIFY(part<QTabWidget>(*form, "Page")->isTabVisible(0));
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(1));
    // Loading never touches the file.
    if (fileExists)
        QCOMPARE(readFile(dir_->filePath(QStringLiteral("qor.log"))), content);
}

// A folder named qor.log counts as no credentials file: "Remember" stays off and no error is
// reported.
void TestApp::credentialsDirectoryIsNoFile() {
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("qor.log")));
    auto form = makeForm(dir_->path());
    QVERIFY(!part<QCheckBox>(*form, "zap")->isChecked());
    QVERIFY(sink_.errors.isEmpty());
}

// Each reason is the system's text for the failed open: a file without read permission, or a
// socket standing where the file should be.
void TestApp::unreadableCredentials_data() {
    QTest::addColumn<bool>("socket");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no read permission") << false << "Permission denied";
    QTest::newRow("a socket in place of the file") << true << "No such device or address";
}

void TestApp::unreadableCredentials() {
    QFETCH(bool, socket);
    QFETCH(QString, reason);
    const QString path = dir_->filePath(QStringLiteral("qor.log"));
    if (socket) {
        makeSocketFile(path);
    } else {
        writeFile(path, "user\r\nsecret\r\n");
        // An empty permission set removes read access for everyone, the owner included.
        QVERIFY(QFile::setPermissions(path, {}));
    }
    // The folder stays open to everyone: only the file is out of reach.
    QVERIFY(QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
    // The window is built while plainUser is alive. plainUser is released at the closing brace,
    // before the checks run.
    std::unique_ptr<TForm1> form;
    {
        const PlainUserFileAccess plainUser;
        QVERIFY(plainUser.ok());
        form = makeForm(dir_->path());
    }
    // "Remember" is checked because the file exists, even though nothing could be read from it.
    // The boxes stay empty and the one error names the path and the reason.
    QVERIFY(part<QCheckBox>(*form, "zap")->isChecked());
    QVERIFY(part<QLineEdit>(*form, "loginedit")->text().isEmpty());
    QVERIFY(part<QLineEdit>(*form, "passedit")->text().isEmpty());
    QCOMPARE(sink_.errors,
             QStringList{QStringLiteral("Cannot open file \"%1\". %2.").arg(path, reason)});
    QCOMPARE(part<QTabWidget>(*form, "Page")->currentIndex(), 0);
    QVERIFY(!part<QTabWidget>(*form, "Page")->isTabVisible(1));
}

// SignedInWindow brings its own sink, form.sink. Saving writes the login, CR LF, the password as
// single code-page bytes, and CR LF, with mode 0600, and a new window reads both back. Saving
// empty credentials writes just two line breaks.
void TestApp::saveCredentials() {
    SignedInWindow form(dir_->path());
    QVERIFY(
        form.signIn(FeedRecord().text(), QStringLiteral(" user "), QString::fromUtf8("пароль")));
    form->SaveCredentials();
    const QString path = dir_->filePath(QStringLiteral("qor.log"));
    QCOMPARE(readFile(path), QByteArray(" user \r\n\xef\xe0\xf0\xee\xeb\xfc\r\n"));
    QCOMPARE(modeOf(path), 0600);

    // The next start reads them back.
    auto next = makeForm(dir_->path());
    QVERIFY(part<QCheckBox>(*next, "zap")->isChecked());
    QCOMPARE(part<QLineEdit>(*next, "loginedit")->text(), QStringLiteral(" user "));
    QCOMPARE(part<QLineEdit>(*next, "passedit")->text(), QString::fromUtf8("пароль"));

    // Empty credentials are two empty lines.
    form->ShowSignInPage();
    QVERIFY(form.signIn(FeedRecord().text(), QString(), QString()));
    form->SaveCredentials();
    QCOMPARE(readFile(path), QByteArray("\r\n\r\n"));
    QVERIFY(form.sink.errors.isEmpty());
}

// An existing three-line file that group and others can read is rewritten whole: only the two new
// lines remain, and the mode becomes 0600.
void TestApp::saveCredentialsReplacesOwnerOnly() {
    SignedInWindow form(dir_->path());
    QVERIFY(form.signIn(FeedRecord().text(), QStringLiteral("new"), QStringLiteral("pw")));
    // A file left readable by everyone is replaced by one for the owner only.
    const QString path = dir_->filePath(QStringLiteral("qor.log"));
    writeFile(path, "old login\r\nold password\r\nthird line\r\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther));
    form->SaveCredentials();
    QCOMPARE(readFile(path), QByteArray("new\r\npw\r\n"));
    QCOMPARE(modeOf(path), 0600);
}

// "gone" names a working folder that is never created. An empty workDir uses dir_ itself, with a
// folder standing at qor.log.
void TestApp::saveCredentialsFails_data() {
    QTest::addColumn<QString>("workDir");
    QTest::addColumn<bool>("fileIsDirectory");
    QTest::newRow("working directory gone") << "gone" << false;
    QTest::newRow("a directory in place of the file") << "" << true;
}

void TestApp::saveCredentialsFails() {
    QFETCH(QString, workDir);
    QFETCH(bool, fileIsDirectory);
    // An empty workDir means dir_ itself; any other value names a subfolder of dir_.
    const QString dir = workDir.isEmpty() ? dir_->path() : dir_->filePath(workDir);
    SignedInWindow form(dir);
    QVERIFY(form.signIn(FeedRecord().text()));
    if (fileIsDirectory)
        QVERIFY(QDir(dir).mkdir(QStringLiteral("qor.log")));

    const QString path = QDir(dir).absoluteFilePath(QStringLiteral("qor.log"));
    const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(path);
    QString message;
    // If SaveCredentials throws nothing, message stays empty and the prefix check below fails.
    try {
        form->SaveCredentials();
    } catch (const Error& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(prefix), qPrintable(message));
    // The system's reason follows, without a stop of its own: the box adds it.
    const QString reason = message.mid(prefix.size());
    QVERIFY2(!reason.isEmpty() && !reason.endsWith(QLatin1Char('.')), qPrintable(message));
    // In the folder case the folder is left in place. In the "gone" case nothing is created, and
    // isDir is false for a path that does not exist.
    QCOMPARE(QFileInfo(path).isDir(), fileIsDirectory);
}

// ForgetCredentials deletes qor.log. A second call, with no file left to delete, reports nothing.
void TestApp::forgetCredentials() {
    const QString path = dir_->filePath(QStringLiteral("qor.log"));
    writeFile(path, "user\r\nsecret\r\n");
    auto form = makeForm(dir_->path());
    form->ForgetCredentials();
    QVERIFY(!QFile::exists(path));
    // No file: nothing happens and nothing is said.
    form->ForgetCredentials();
    QVERIFY(sink_.errors.isEmpty());
}

void TestApp::radioChangesRunOneLoad() {
    // Each record reaches the radios down to its steepest fall; the last one
    // none at all.
    const auto record = [](const QByteArray& home, const QByteArray& pr1, const QByteArray& prx,
                           const QByteArray& pr2) {
        // Each record's id equals its home side, so the five records stay distinct.
        return FeedRecord{.id = home, .home = home, .pr1 = pr1, .prx = prx, .pr2 = pr2}.text();
    };
    TestServer server;
    server.route("/login/vantrel.php",
                 Answer::text(record("All", "1", "5", "5") + record("Ten", "-10", "0", "3") +
                              record("Twenty", "4", "-20", "0") +
                              record("Thirty", "0", "2", "-30") + record("None", "2", "3", "5")));
    qputenv("VANTREL_SERVICE_HOST", server.host().toLatin1());
    const auto restoreHost = qScopeGuard([] { qputenv("VANTREL_SERVICE_HOST", "127.0.0.1:1"); });

    auto form = makeForm(dir_->path());
    form->ShowBoardPage();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    // LOGIN and the radios are off while a load runs, so each click waits
    // for the load before it.
    QSignalSpy loaded(form.get(), &TForm1::feedLoadFinished);
    const auto choose = [&](QRadioButton* radio) {
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(10, 12));
        QVERIFY(loaded.wait(HungMs));
        QVERIFY(radio->isEnabled());
    };
    // Reads the home side of every board row, top to bottom.
    const auto homes = [&] {
        QStringList out;
        for (int row = 0; row < part<BoardModel>(*form, "board")->rows(); ++row)
            out << part<BoardModel>(*form, "board")->cellText(ColHome, row);
        return out;
    };

    // The radio already chosen runs nothing.
    QTest::mouseClick(part<QRadioButton>(*form, "f0"), Qt::LeftButton, {}, QPoint(10, 12));
    QCOMPARE(form->feedLoadCount(), 0);

    // The expected rows trace the radios: ">20 %" keeps Twenty at -20 and Thirty at -30. ">10 %"
    // adds Ten at -10, and ">30 %" keeps Thirty alone. "All" shows four rows, never None.
    choose(part<QRadioButton>(*form, "f2"));
    QCOMPARE(homes(), QStringList({"Twenty", "Thirty"}));
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), QStringLiteral("Count: 2"));
    QVERIFY(part<QRadioButton>(*form, "f2")->isChecked() &&
            !part<QRadioButton>(*form, "f0")->isChecked());

    // Clicking the checked radio again starts nothing, so the count stays at the one load that
    // ">20 %" ran.
    QTest::mouseClick(part<QRadioButton>(*form, "f2"), Qt::LeftButton, {}, QPoint(10, 12));
    QCOMPARE(form->feedLoadCount(), 1);
    QVERIFY(part<QRadioButton>(*form, "f2")->isChecked());

    choose(part<QRadioButton>(*form, "f1"));
    QCOMPARE(homes(), QStringList({"Ten", "Twenty", "Thirty"}));
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), QStringLiteral("Count: 3"));
    choose(part<QRadioButton>(*form, "f3"));
    QCOMPARE(homes(), QStringList({"Thirty"}));
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), QStringLiteral("Count: 1"));
    choose(part<QRadioButton>(*form, "f0"));
    QCOMPARE(homes(), QStringList({"All", "Ten", "Twenty", "Thirty"}));
    QCOMPARE(part<QLabel>(*form, "fcount")->text(), QStringLiteral("Count: 4"));

    // One download per change of radio, none for the second click on ">20 %".
    QCOMPARE(server.requests().size(), 4);
    QVERIFY(part<QRadioButton>(*form, "f0")->isChecked() &&
            !part<QRadioButton>(*form, "f1")->isChecked() &&
            !part<QRadioButton>(*form, "f2")->isChecked() &&
            !part<QRadioButton>(*form, "f3")->isChecked());
}

// Right clicks on a grid cell and on the header, each with an empty board and with three rows.
void TestApp::contextMenu_data() {
    QTest::addColumn<bool>("onHeader");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty grid") << false << 0;
    QTest::newRow("a cell of the filled grid") << false << 3;
    QTest::newRow("header of the empty grid") << true << 0;
    QTest::newRow("header of the filled grid") << true << 3;
}

// Checks that the board's context menu lists "Save Report" (action S1) first, and that it also
// holds Refresh Now, the Alerts submenu and the odds history action.
void TestApp::contextMenu() {
    QFETCH(bool, onHeader);
    QFETCH(int, rows);
    auto form = makeForm(dir_->path());
    form->ShowBoardPage();
    for (int row = 0; row < rows; ++row)
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match("Alpha", "", "1", "1", "1")));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    auto* menu = form->findChild<QMenu*>(QStringLiteral("spSkinPopupMenu1"));
    QVERIFY(menu);
    // "Save Report" first; the board's other commands follow it.
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Save Report"));
    QCOMPARE(menu->actions().first()->objectName(), QStringLiteral("S1"));
    QVERIFY(menu->actions().first()->isEnabled());
    QVERIFY(menu->actions().contains(part<QAction>(*form, "RefreshNow")));
    QCOMPARE(part<QAction>(*form, "RefreshNow")->text(), QStringLiteral("Refresh Now"));
    QVERIFY(menu->actions().contains(part<QMenu>(*form, "alertsMenu")->menuAction()));
    QCOMPARE(part<QMenu>(*form, "alertsMenu")->title(), QStringLiteral("Alerts"));
    QVERIFY(menu->actions().contains(form->findChild<QAction*>(QStringLiteral("oddsHistory"))));

    // A right click anywhere on the grid opens it, where the mouse is.
    QWidget* viewport = onHeader ? part<QTableView>(*form, "NG")->horizontalHeader()->viewport()
                                 : part<QTableView>(*form, "NG")->viewport();
    // 200 pixels in, either halfway down the header or 10 pixels down the cell area. With three
    // rows that point falls on the first row.
    const QPoint at = onHeader ? QPoint(200, viewport->height() / 2) : QPoint(200, 10);
    // The event carries both the local point and its global position, and goes straight to the
    // viewport.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), HungMs);
    // The menu's top-left corner must sit exactly at the click's global position.
    QCOMPARE(menu->pos(), viewport->mapToGlobal(at));
    menu->close();
}

// A known league shows its country's flag; an unknown one shows the football picture. Both must be
// centred in the flag cell.
void TestApp::flagPictureCentred_data() {
    QTest::addColumn<QByteArray>("league");
    QTest::newRow("a country's flag") << QByteArray("England. Premier League");
    QTest::newRow("the football of an unknown league") << QByteArray("Atlantis. Cup");
}

void TestApp::flagPictureCentred() {
    QFETCH(QByteArray, league);
    auto form = makeForm(dir_->path());
    form->ShowBoardPage();
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                        match("Alpha", league.constData(), "1", "1", "1")));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // With no focus and no current cell, nothing is drawn over the flag cell except its picture.
    part<QTableView>(*form, "NG")->clearFocus();
    part<QTableView>(*form, "NG")->setCurrentIndex(QModelIndex());

    const QImage image = part<QTableView>(*form, "NG")->viewport()->grab().toImage();
    // At ratio 1.0 the image's pixel coordinates equal the viewport's logical coordinates, so
    // visualRect can index the image directly.
    QCOMPARE(image.devicePixelRatio(), 1.0);
    // The cell without its grid lines, which run along its right and bottom edges.
    const QRect cell = part<QTableView>(*form, "NG")
                           ->visualRect(part<BoardModel>(*form, "board")->index(0, ColFlag))
                           .adjusted(0, 0, -1, -1);
    // The cell's background colour. The cell's top-left pixel must show it.
    const QRgb background = ResolveColor(clWindow);
    QCOMPARE(image.pixel(cell.topLeft()), background);
    QRect picture;
    // The picture is the smallest rectangle holding every pixel in the cell that differs from the
    // background.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixel(x, y) != background)
                picture |= QRect(x, y, 1, 1);
    QVERIFY(!picture.isEmpty());
    // The picture's centre and the cell's centre may differ by at most one pixel on either axis.
    QVERIFY2(qAbs(picture.center().x() - cell.center().x()) <= 1,
             qPrintable(QStringLiteral("picture %1..%2 in cell %3..%4")
                            .arg(picture.left())
                            .arg(picture.right())
                            .arg(cell.left())
                            .arg(cell.right())));
    QVERIFY2(qAbs(picture.center().y() - cell.center().y()) <= 1,
             qPrintable(QStringLiteral("picture %1..%2 in cell %3..%4")
                            .arg(picture.top())
                            .arg(picture.bottom())
                            .arg(cell.top())
                            .arg(cell.bottom())));
    QVERIFY(picture.width() <= 16 && picture.height() <= 16);
    // Transparent corners: the cell's background shows through them.
    const QRect square = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(16, 16), cell);
    for (const QPoint corner :
         {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()}) {
        const QColor drawn = image.pixelColor(corner);
        const QColor cellColor(background);
        QVERIFY2(qAbs(drawn.lightness() - cellColor.lightness()) < 64,
                 qPrintable(QStringLiteral("corner (%1, %2) drawn as %3")
                                .arg(corner.x())
                                .arg(corner.y())
                                .arg(drawn.name())));
    }
}

// With an empty board, "Save Report" writes no file, opens nothing and reports nothing.
void TestApp::saveReportEmptyBoard() {
    auto form = makeForm(dir_->path());
    part<QAction>(*form, "S1")->trigger();
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("report.html"))));
    QVERIFY(urls_.opened.isEmpty());
    QVERIFY(sink_.errors.isEmpty());
}

// The board is filled without being shown. A zero change gets no colour rule, so its cell is
// written with the palette's Base colour, set here to #F4F3F2 so that it shows in the file. The
// scope guard puts the desktop palette back on every way out.
void TestApp::saveReportFilledBoard() {
    // The desktop's window background, which the uncoloured percentage cells
    // are written with: one that no colour rule gives.
    const QPalette desktop = QApplication::palette();
    QPalette tinted = desktop;
    tinted.setColor(QPalette::Base, QColor(0xF4, 0xF3, 0xF2));
    QApplication::setPalette(tinted);
    const auto restorePalette = qScopeGuard([&] { QApplication::setPalette(desktop); });

    auto form = makeForm(dir_->path());
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                        match("Alpha", "England. Premier League", "25", "0", "-12")));
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"),
                        match("Beta <&>", "", "-3", "7", "1", "LIVE")));
    part<QAction>(*form, "S1")->trigger();

    const QString path = dir_->filePath(QStringLiteral("report.html"));
    // The expected file is 15 lines of table and header, then 14 lines for each match: <tr>,
    // twelve cells and </tr>. Markup characters in names are escaped, as in "Beta <&>". An empty
    // league gives an empty cell.
    QCOMPARE(readFile(path), QByteArray("<table border=1>\r\n"
                                        "<tr bgcolor=#cc0000>\r\n"
                                        "<td align=center><b><font color=#ffffff>Time</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>Home</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>Away</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>Odd1</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>%</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>OddX</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>%</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>Odd2</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>%</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>Score</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>Status</td>\r\n"
                                        "<td align=center><b><font color=#ffffff>League</td>\r\n"
                                        "</tr>\r\n"
                                        "<tr>\r\n"
                                        "<td align=center>18:00</td>\r\n"
                                        "<td>Alpha</td>\r\n"
                                        "<td>Away FC</td>\r\n"
                                        "<td align=center><b>1.90</td>\r\n"
                                        "<td align=center bgcolor=#FF0000>25</td>\r\n"
                                        "<td align=center><b>3.30</td>\r\n"
                                        "<td align=center bgcolor=#F4F3F2>0</td>\r\n"
                                        "<td align=center><b>3.90</td>\r\n"
                                        "<td align=center bgcolor=#80FF00>-12</td>\r\n"
                                        "<td align=center>0:0</td>\r\n"
                                        "<td align=center>SOON</td>\r\n"
                                        "<td>England. Premier League</td>\r\n"
                                        "</tr>\r\n"
                                        "<tr>\r\n"
                                        "<td align=center>18:00</td>\r\n"
                                        "<td>Beta &lt;&amp;&gt;</td>\r\n"
                                        "<td>Away FC</td>\r\n"
                                        "<td align=center><b>1.90</td>\r\n"
                                        "<td align=center bgcolor=#B7FFB7>-3</td>\r\n"
                                        "<td align=center><b>3.30</td>\r\n"
                                        "<td align=center bgcolor=#FFAEAE>7</td>\r\n"
                                        "<td align=center><b>3.90</td>\r\n"
                                        "<td align=center bgcolor=#FFAEAE>1</td>\r\n"
                                        "<td align=center>0:0</td>\r\n"
                                        "<td align=center>LIVE</td>\r\n"
                                        "<td></td>\r\n"
                                        "</tr>\r\n"));
    QVERIFY(sink_.errors.isEmpty());
    // After saving, the report is opened as a local file URL.
    QCOMPARE(urls_.opened, QList<QUrl>({QUrl::fromLocalFile(path)}));

    // Saving again replaces the report: it never grows by appending.
    part<BoardModel>(*form, "board")->clear();
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match("Gamma", "", "1", "1", "1")));
    part<QAction>(*form, "S1")->trigger();
    // After clearing, one row is written: 15 + 14 = 29 lines. Had the new report been appended to
    // the old 15 + 2 × 14 = 43 lines, the file would hold 72.
    QCOMPARE(reportLines(readFile(path)).size(), 15 + 14);
    QCOMPARE(urls_.opened.size(), 2);
}

// Checks that the report lists rows in the grid's current sort order: insertion order first, then
// sorted by the home column by one header click and reversed by a second.
void TestApp::saveReportFollowsSorting() {
    auto form = makeForm(dir_->path());
    form->ShowBoardPage();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (const char* home : {"Mike", "Alpha", "Zulu", "beta"})
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match(home, "", "1", "1", "1")));

    const auto homesInReport = [&] {
        part<QAction>(*form, "S1")->trigger();
        QList<QByteArray> homes;
        const QList<QByteArray> lines =
            reportLines(readFile(dir_->filePath(QStringLiteral("report.html"))));
        for (qsizetype line = 17; line < lines.size(); line += 14)
            homes.append(lines.at(line));
        return homes;
    };
    QCOMPARE(homesInReport(), QList<QByteArray>({"<td>Mike</td>", "<td>Alpha</td>", "<td>Zulu</td>",
                                                 "<td>beta</td>"}));
    // By character code: capitals before small letters.
    clickHeader(*form, ColHome);
    // 'Z' (0x5A) comes before 'b' (0x62), so "beta" sorts after "Zulu".
    QCOMPARE(homesInReport(), QList<QByteArray>({"<td>Alpha</td>", "<td>Mike</td>", "<td>Zulu</td>",
                                                 "<td>beta</td>"}));
    clickHeader(*form, ColHome);
    QCOMPARE(homesInReport(), QList<QByteArray>({"<td>beta</td>", "<td>Zulu</td>", "<td>Mike</td>",
                                                 "<td>Alpha</td>"}));
    QVERIFY(sink_.errors.isEmpty());
}

// Checks "Save Report" in a folder that does not exist, then in one the user may not write to.
// Either way no report is opened.
void TestApp::saveReportCannotCreate() {
    const QString gone = dir_->filePath(QStringLiteral("gone"));
    auto form = makeForm(gone);
    QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match("Alpha", "", "1", "1", "1")));
    part<QAction>(*form, "S1")->trigger();
    // One error so far; the readOnly case below adds a second to the same sink_.
    QCOMPARE(sink_.errors.size(), 1);
    const QString prefix = QStringLiteral("Cannot create file \"%1/report.html\". ").arg(gone);
    QVERIFY2(sink_.errors.first().startsWith(prefix), qPrintable(sink_.errors.first()));
    // The error ends with exactly one stop: the system's reason has none, and the error box adds
    // one.
    QVERIFY(sink_.errors.first().endsWith(QLatin1Char('.')));
    QVERIFY(!sink_.errors.first().endsWith(QLatin1String("..")));
    QVERIFY(urls_.opened.isEmpty());

    // A folder that the user may not write to keeps the report it holds.
    const QString report = dir_->filePath(QStringLiteral("report.html"));
    writeFile(report, "old report");
    auto readOnly = makeForm(dir_->path());
    QVERIFY(AddMatchRow(*part<BoardModel>(*readOnly, "board"), match("Alpha", "", "1", "1", "1")));
    // InReadOnlyFolder runs the save with dir_ made unwritable. If its own checks failed, the test
    // stops here.
    InReadOnlyFolder(dir_->path(), [&] { part<QAction>(*readOnly, "S1")->trigger(); });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sink_.errors.size(), 2);
    QCOMPARE(sink_.errors.last(),
             QStringLiteral("Cannot create file \"%1\". Permission denied.").arg(report));
    QCOMPARE(readFile(report), QByteArray("old report"));
    // Listing only files shows report.html alone, so the failed save left no other file behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"report.html"});
    QVERIFY(urls_.opened.isEmpty());
}

// Checks what happens when the write itself fails. Fifty rows make a report well past the
// 1024-byte limit, since the header block alone runs past 600 bytes.
void TestApp::saveReportWriteFails() {
    // A file size limit makes the write itself fail, for root as well.
    const QString report = dir_->filePath(QStringLiteral("report.html"));
    writeFile(report, "old report");
    auto form = makeForm(dir_->path());
    for (int row = 0; row < 50; ++row)
        QVERIFY(AddMatchRow(*part<BoardModel>(*form, "board"), match("Alpha", "", "1", "1", "1")));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit returns an error (EFBIG) instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    part<QAction>(*form, "S1")->trigger();
    // The limit and the signal handler are put back right after the save, before the checks below.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // The error names the file and the system's reason.
    QCOMPARE(sink_.errors,
             QStringList{QStringLiteral("Cannot write file \"%1\". File too large.").arg(report)});
    // The old report survives unchanged, nothing is opened, and the folder holds no other file.
    QCOMPARE(readFile(report), QByteArray("old report"));
    QVERIFY(urls_.opened.isEmpty());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), QStringList{"report.html"});
}

// Creates the application object and runs every TestApp slot. The moc file is included because
// TestApp declares Q_OBJECT in this .cpp.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
