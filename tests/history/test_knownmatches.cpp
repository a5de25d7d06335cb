// The recorder's table of the matches of the run: every key keeps its one
// match through loads in any order, whether or not the guess from the last
// load's order is right.
#include "history/knownmatches.h"
#include "live/feedobserver.h"

#include <QTest>
#include <map>

using namespace vantrel;

using Loads = QList<QByteArrayList>;
Q_DECLARE_METATYPE(Loads)

namespace {

// `count` keys "m0", "m1", ...: enough to make the index grow.
QByteArrayList many(int count, int first = 0) {
    QByteArrayList keys;
    for (int i = first; i < first + count; ++i)
        keys << "m" + QByteArray::number(i);
    return keys;
}

QByteArrayList reversed(QByteArrayList keys) {
    std::reverse(keys.begin(), keys.end());
    return keys;
}

} // namespace

class TestKnownMatches : public QObject {
    Q_OBJECT

  private slots:
    void keysKeepTheirMatch_data() {
        QTest::addColumn<Loads>("loads");
        const QByteArrayList abc = {"a", "b", "c"};
        QTest::newRow("same order") << Loads{abc, abc, abc};
        QTest::newRow("reversed") << Loads{abc, reversed(abc), abc};
        QTest::newRow("one new in the middle")
            << Loads{abc, {"a", "x", "b", "c"}, {"a", "x", "b", "c"}};
        QTest::newRow("one gone") << Loads{abc, {"a", "c"}, abc};
        QTest::newRow("first one gone, then back") << Loads{abc, {"b", "c"}, abc};
        QTest::newRow("a key twice in a load") << Loads{{"a", "b", "a"}, {"a", "a", "b"}};
        // Keys end to end in one buffer: one that starts another must not
        // pass for it, the last one included.
        QTest::newRow("keys that start others")
            << Loads{{"41", "418", "4"}, {"418", "4", "41"}, {"4", "41", "418", "4180"}};
        QTest::newRow("empty key") << Loads{{"", "a"}, {"a", ""}};
        QTest::newRow("ids, and keys of date and teams") << Loads{{"418207",
                                                                   "14.03\x1f"
                                                                   "Arsenal\x1f"
                                                                   "Chelsea",
                                                                   "14.03\x1f"
                                                                   "Arsenal\x1f"
                                                                   "Everton"},
                                                                  {"14.03\x1f"
                                                                   "Arsenal\x1f"
                                                                   "Everton",
                                                                   "418207",
                                                                   "14.03\x1f"
                                                                   "Arsenal\x1f"
                                                                   "Chelsea"}};
        QTest::newRow("index grows") << Loads{many(3000), reversed(many(5000)), many(2000, 4000)};
    }

    // Each load looks its keys up in order and adds the new ones; every key
    // must find the match it was added with, and only a new key finds none.
    void keysKeepTheirMatch() {
        QFETCH(Loads, loads);
        KnownMatches known;
        std::map<QByteArray, qint64> ids;
        for (const QByteArrayList& load : loads) {
            known.startLoad();
            for (const QByteArray& key : load) {
                KnownMatches::Match* match = known.find(key);
                const auto seen = ids.find(key);
                if (seen == ids.end()) {
                    QVERIFY2(match == nullptr, key.constData());
                    KnownMatches::Match added;
                    added.id = qint64(ids.size()) + 1;
                    QCOMPARE(known.add(key, added).id, added.id);
                    ids.emplace(key, added.id);
                } else {
                    QVERIFY2(match != nullptr, key.constData());
                    QCOMPARE(match->id, seen->second);
                }
            }
        }
        QCOMPARE(known.size(), qsizetype(ids.size()));
    }

    // Matches that no load has held for as long as what is kept of a match
    // off the feed waits are forgotten; the others keep their match, looked
    // up in any order.
    void matchesAwayTooLongAreForgotten_data() {
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<bool>("kept");
        const int keep = int(OffFeedKeepMs / 1000);
        QTest::newRow("away a second less than kept") << keep - 1 << true;
        QTest::newRow("away as long as kept") << keep << false;
    }
    void matchesAwayTooLongAreForgotten() {
        QFETCH(int, awaySeconds);
        QFETCH(bool, kept);
        const int keep = int(OffFeedKeepMs / 1000);
        KnownMatches known;
        known.startLoad(0);
        const QByteArrayList keys = {"a", "b", "c", "d"};
        for (qsizetype i = 0; i < keys.size(); ++i) {
            KnownMatches::Match match;
            match.id = i + 1;
            known.add(keys[i], match);
        }
        known.startLoad(awaySeconds);
        QVERIFY(known.find("d"));
        QVERIFY(known.find("c"));
        known.forgetGone(awaySeconds - keep);
        QCOMPARE(known.size(), kept ? 4 : 2);

        known.startLoad(awaySeconds + 30);
        for (const QByteArray key : {"c", "a", "d", "b"}) {
            const KnownMatches::Match* match = known.find(key);
            if (!kept && (key == "a" || key == "b")) {
                QVERIFY2(!match, key.constData());
                continue;
            }
            QVERIFY2(match, key.constData());
            QCOMPARE(match->id, keys.indexOf(key) + 1);
        }
    }

    // What the recorder changes in a match found stays with it.
    void changesStay() {
        KnownMatches known;
        known.startLoad();
        known.add("a", {});
        known.add("b", {});
        known.startLoad();
        known.find("b")->point = 7;
        known.find("a")->hasPoint = true;
        known.startLoad();
        QCOMPARE(known.find("a")->hasPoint, true);
        QCOMPARE(known.find("a")->point, quint64(0));
        QCOMPARE(known.find("b")->point, quint64(7));
        QCOMPARE(known.find("b")->hasPoint, false);
    }
};

QTEST_GUILESS_MAIN(TestKnownMatches)
#include "test_knownmatches.moc"
