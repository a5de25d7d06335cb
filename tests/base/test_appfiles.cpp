#include "base/appfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

class TestAppFiles : public QObject {
    Q_OBJECT
  private slots:
    void followsXdgFolders();
};

// Tests and the end-to-end test rely on these variables to keep the user's own
// settings and history out of reach.
void TestAppFiles::followsXdgFolders() {
    QTemporaryDir config, data;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCOMPARE(SettingsFilePath(), config.path() + QStringLiteral("/Vantrel/Vantrel.conf"));
    QCOMPARE(DataFolderPath(), data.path() + QStringLiteral("/Vantrel"));
    {
        auto settings = OpenSettings();
        settings->setValue(QStringLiteral("refresh/intervalSeconds"), 60);
    }
    QVERIFY(QFile::exists(config.path() + QStringLiteral("/Vantrel/Vantrel.conf")));
    QCOMPARE(OpenSettings()->value(QStringLiteral("refresh/intervalSeconds")).toInt(), 60);
}

QTEST_GUILESS_MAIN(TestAppFiles)
#include "test_appfiles.moc"
