// The settings table: what each key reads as, what a value the table refuses
// falls back to (told once), and a write that fails naming the file.
#include "base/settings.h"
#include "testfiles.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace vantrel;
using namespace vantrel::test;

// Registering SettingKey as a metatype is what lets it serve as a column type in QTest::addColumn
// and be read back with QFETCH.
Q_DECLARE_METATYPE(SettingKey)

class TestSettings : public QObject {
    Q_OBJECT
  private slots:
    // Each _data slot fills the table that the slot of the same name fetches from, so the test
    // slot runs once per row.
    void read_data();
    void read();
    void everyIgnoredValueToldOnce();
    void written_data();
    void written();
    void failedWrite_data();
    void failedWrite();
};

// Each row gives a key, the one line written under that key's group, the value read back, and
// whether the line is refused. A refused row expects the key's fallback: 0 for the refresh
// interval and the alert level, 14 for the kept days.
void TestSettings::read_data() {
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<QByteArray>("line"); // under the key's group; empty: unset
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ignored");

    // The interval is taken only from a set of choices. 0, 30 and 300 pass. 45 is refused even
    // though it is a whole number, and text that is not a number is refused as well.
    const auto refresh = SettingKey::RefreshIntervalSeconds;
    QTest::newRow("refresh unset: Off") << refresh << QByteArray() << QVariant(0) << false;
    QTest::newRow("refresh Off") << refresh << QByteArray("intervalSeconds=0") << QVariant(0)
                                 << false;
    QTest::newRow("refresh 30 s") << refresh << QByteArray("intervalSeconds=30") << QVariant(30)
                                  << false;
    QTest::newRow("refresh 5 min")
        << refresh << QByteArray("intervalSeconds=300") << QVariant(300) << false;
    QTest::newRow("refresh no choice: Off")
        << refresh << QByteArray("intervalSeconds=45") << QVariant(0) << true;
    QTest::newRow("refresh no number: Off")
        << refresh << QByteArray("intervalSeconds=soon") << QVariant(0) << true;

    // The alert level is accepted from 0 through 100. 101 and -1 sit just outside that range, and
    // both fall back to 0.
    const auto alerts = SettingKey::AlertFallPercent;
    QTest::newRow("alerts unset: Off") << alerts << QByteArray() << QVariant(0) << false;
    QTest::newRow("alerts Off") << alerts << QByteArray("fallPercent=0") << QVariant(0) << false;
    QTest::newRow("alerts lowest") << alerts << QByteArray("fallPercent=1") << QVariant(1) << false;
    QTest::newRow("alerts highest")
        << alerts << QByteArray("fallPercent=100") << QVariant(100) << false;
    QTest::newRow("alerts past a whole fall: Off")
        << alerts << QByteArray("fallPercent=101") << QVariant(0) << true;
    QTest::newRow("alerts negative: Off")
        << alerts << QByteArray("fallPercent=-1") << QVariant(0) << true;

    // An unset key reads 14, but an explicit 0 is accepted and kept as 0, distinct from the
    // default. Negatives and fractions are refused.
    const auto days = SettingKey::HistoryKeepDays;
    QTest::newRow("keep days unset: 14") << days << QByteArray() << QVariant(14) << false;
    QTest::newRow("keep all") << days << QByteArray("keepDays=0") << QVariant(0) << false;
    QTest::newRow("keep 30 days") << days << QByteArray("keepDays=30") << QVariant(30) << false;
    QTest::newRow("keep days negative: 14")
        << days << QByteArray("keepDays=-1") << QVariant(14) << true;
    QTest::newRow("keep days a fraction: 14")
        << days << QByteArray("keepDays=2.5") << QVariant(14) << true;

    // The folder is plain text, so its rows carry a QString value; read() uses that type to choose
    // text() over number().
    const auto folder = SettingKey::ExportFolder;
    QTest::newRow("export folder unset") << folder << QByteArray() << QVariant(QString()) << false;
    QTest::newRow("export folder") << folder << QByteArray("folder=/home/me/odds")
                                   << QVariant(QStringLiteral("/home/me/odds")) << false;
}

// Writes a fresh file in a temporary folder, loads it, then checks the value read and the notes
// left by Load.
void TestSettings::read() {
    QFETCH(SettingKey, key);
    QFETCH(QByteArray, line);
    QFETCH(QVariant, value);
    QFETCH(bool, ignored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vantrel.conf"));
    const QString name = Settings::name(key);
    // The group is the key's name up to its first slash. For example, "refresh/intervalSeconds"
    // gives "refresh", so the row's line lands in the section Settings reads.
    const QByteArray group = name.section(QLatin1Char('/'), 0, 0).toUtf8();
    // An unset key still gets a non-empty file holding only an unrelated group, so the default is
    // read from a file that exists rather than from a missing one.
    writeFile(path,
              line.isEmpty() ? QByteArray("[other]\nkey=1\n") : "[" + group + "]\n" + line + "\n");

    const Settings settings = Settings::Load(path);
    // The expected value's type picks the accessor: a string goes through text(), anything else
    // through number() compared as an int.
    if (value.typeId() == QMetaType::QString)
        QCOMPARE(settings.text(key), value.toString());
    else
        QCOMPARE(settings.number(key), value.toInt());
    // Accepted and unset values must leave the notes list empty.
    if (!ignored) {
        QCOMPARE(settings.notes(), QStringList());
        return;
    }
    // One note, naming the value, the key, the file and what is used instead.
    QCOMPARE(settings.notes().size(), 1);
    const QString note = settings.notes().constFirst();
    // The refused text is everything after the first '='. For example, "intervalSeconds=soon"
    // gives "soon", quoted in the note exactly as written.
    const QString given = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
    // The fallback in the note is the expected value through QVariant::toString, so it reads "14"
    // for kept days and "0" for the other refused keys.
    QCOMPARE(note, QStringLiteral("Ignored the value \"%1\" of %2 in %3, using %4")
                       .arg(given, name, path, value.toString()));
}

// Each refused value is told once, whatever asks for it how often; a missing
// file is all defaults and tells nothing.
void TestSettings::everyIgnoredValueToldOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vantrel.conf"));
    // Loading a path where no file exists yields the defaults and no notes.
    const Settings none = Settings::Load(path);
    QCOMPARE(none.notes(), QStringList());
    QCOMPARE(none.number(SettingKey::HistoryKeepDays), 14);
    // The load must not create the file; only a write does.
    QVERIFY(!QFile::exists(path));

    // Two values are refused here (7 is not an interval choice, and 200 is past 100) and one is
    // accepted (9 days), so exactly two notes are expected.
    writeFile(path, "[refresh]\nintervalSeconds=7\n[alerts]\nfallPercent=200\n"
                    "[history]\nkeepDays=9\n");
    const Settings settings = Settings::Load(path);
    // Reading every key twice must not add notes: the count checked below stays at two.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(settings.number(SettingKey::RefreshIntervalSeconds), 0);
        QCOMPARE(settings.number(SettingKey::AlertFallPercent), 0);
        QCOMPARE(settings.number(SettingKey::HistoryKeepDays), 9);
    }
    // The refresh note comes before the alerts note.
    QCOMPARE(settings.notes().size(), 2);
    QVERIFY(settings.notes().at(0).contains(QStringLiteral("refresh/intervalSeconds")));
    QVERIFY(settings.notes().at(1).contains(QStringLiteral("alerts/fallPercent")));
}

// The kept column holds what both the in-memory settings and the file hold after set(). A refused
// value is stored as the key's fallback instead of being rejected.
void TestSettings::written_data() {
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("kept"); // as the file and the settings hold it

    QTest::newRow("refresh 1 min")
        << SettingKey::RefreshIntervalSeconds << QVariant(60) << QVariant(60);
    // 90 is not one of the interval choices, so Off, which is 0, is what gets written and read
    // back.
    QTest::newRow("refresh no choice: Off")
        << SettingKey::RefreshIntervalSeconds << QVariant(90) << QVariant(0);
    QTest::newRow("alert level") << SettingKey::AlertFallPercent << QVariant(25) << QVariant(25);
    QTest::newRow("alert level past a whole fall: Off")
        << SettingKey::AlertFallPercent << QVariant(101) << QVariant(0);
    QTest::newRow("keep days") << SettingKey::HistoryKeepDays << QVariant(3) << QVariant(3);
    // A path holding a comma and a space checks that the INI file keeps the text whole and reads
    // it back unchanged.
    QTest::newRow("export folder")
        << SettingKey::ExportFolder << QVariant(QStringLiteral("/srv/a, b"))
        << QVariant(QStringLiteral("/srv/a, b"));
}

// Written at once, in the file's existing form, beside the keys already there.
void TestSettings::written() {
    QFETCH(SettingKey, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, kept);
    QTemporaryDir dir;
    // The file sits in a subfolder created just before it, so set() writes into a folder that
    // already exists.
    const QString path = dir.filePath(QStringLiteral("Vantrel/Vantrel.conf"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Vantrel"))));
    // An unrelated key already in the file must survive the write untouched.
    writeFile(path, "[other]\nkey=1\n");

    Settings settings = Settings::Load(path);
    const Result<void> done = settings.set(key, value);
    // On failure, QVERIFY2 prints the Result's error text.
    QVERIFY2(done.ok(), qPrintable(done.error()));
    // Numbers are compared through text() too, so a number reads back in decimal form; for
    // example, 60 reads as "60".
    QCOMPARE(settings.text(key), kept.toString());
    // Reading back through QSettings in IniFormat checks that the file holds the key under the
    // name Settings gives it.
    const QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(Settings::name(key)).toString(), kept.toString());
    QCOMPARE(file.value(QStringLiteral("other/key")).toString(), QStringLiteral("1"));
    // A second Load from disk proves the value was written to the file, not only kept in memory.
    QCOMPARE(Settings::Load(path).text(key), kept.toString());
}

void TestSettings::failedWrite_data() {
    // The place column chooses how the folder is spoiled; the reason column is the system error
    // text expected after the path and ": ".
    QTest::addColumn<QString>("place"); // "file": the folder is a regular file
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder is a file") << "file"
                                      << "Not a directory";
    QTest::newRow("read-only folder") << "read-only"
                                      << "Permission denied";
}

// A write that fails says so, naming the file and why; the value still holds
// for the run.
void TestSettings::failedWrite() {
    QFETCH(QString, place);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The temporary folder itself is the one a plain user may enter.
    const QString folder =
        place == QLatin1String("file") ? dir.filePath(QStringLiteral("Vantrel")) : dir.path();
    const QString path = folder + QStringLiteral("/Vantrel.conf");
    // For the "file" case, a regular file is created where the folder should be, so the settings
    // file's parent cannot be a directory.
    if (place == QLatin1String("file"))
        writeFile(folder, "not a folder");

    Settings settings = Settings::Load(path);
    // The optional shows whether set() ran at all, which matters when the call is made inside
    // InReadOnlyFolder's callback.
    std::optional<Result<void>> done;
    if (place == QLatin1String("file"))
        done = settings.set(SettingKey::AlertFallPercent, 20);
    else
        InReadOnlyFolder(folder, [&] { done = settings.set(SettingKey::AlertFallPercent, 20); });
    QVERIFY(done);
    QVERIFY(!done->ok());
    // The error is the full path, ": ", then the reason, for example ".../Vantrel.conf: Permission
    // denied".
    QCOMPARE(done->error(), path + QStringLiteral(": ") + reason);
    // Despite the failed write, number() reports the new value 20.
    QCOMPARE(settings.number(SettingKey::AlertFallPercent), 20);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI application created.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
