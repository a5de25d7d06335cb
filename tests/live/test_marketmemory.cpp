// The memory of what moved: each match compared with its values at the
// previous load that held it, the marks that fade, the summary.
#include "feed/feedreader.h"
#include "feedrecord.h"
#include "live/marketmemory.h"

#include <QDateTime>
#include <QTest>
#include <QtConcurrent>

using namespace vantrel;
using vantrel::test::FeedRecord;

namespace {

// Arsenal v Chelsea as a load here starts out, admitted under ">10 %" by its
// -12; each case changes the fields it is about.
struct Fields : FeedRecord {
    // Every case starts from this one record. The cases expect its id to give the key "1" and its
    // status to read "SOON"; both come from FeedRecord's defaults, which this constructor leaves
    // alone.
    Fields()
        : FeedRecord{.date = "17.05.2025", .home = "Arsenal", .away = "Chelsea", .pr1 = "-12"} {
        k1n = "2.10";
        kxn = "3.20";
        k2n = "3.60";
        score = "-:-";
    }
};

// Builds the base record, lets the lambda edit only the fields a case is about, and returns the
// record as feed text. Cases join several such texts with + to make one feed that holds more than
// one record.
template <typename Change> QByteArray changed(Change change) {
    Fields f;
    change(f);
    return f.text();
}

// Each load's time is an offset in seconds from this instant. It is built in local time because
// the tooltip test expects the local clock reading "15:31:40".
const QDateTime FirstLoad = QDateTime(QDate(2025, 5, 17), QTime(15, 31, 40), Qt::LocalTime);

// Feeds one feed to the memory as the loader does, in batches of two.
// The result is handed over at once, as the loader does on its own thread.
void load(MarketMemory& memory, const QByteArray& feed, qint64 secondsAfterFirst,
          std::optional<int> dropThreshold = {}) {
    // The load's time is passed in UTC together with the optional threshold. The tests pass 1
    // where the column comments call it "All", and -10 for the ">10 %" cases.
    memory.beginLoad({FirstLoad.addSecs(secondsAfterFirst).toUTC(), dropThreshold});
    // A batch size of two means any feed of three or more records reaches observe() over several
    // calls. A match's state must therefore carry across batch boundaries.
    ReadFeed(feed, 2, [&](std::span<MatchRecordView> batch) { memory.observe(batch); });
    // endLoad() returns a callable that publishes the result. Calling it at once makes latest()
    // show this load before the next beginLoad().
    memory.endLoad()();
}

// "v.^ S T N": per current odds v fell, ^ rose, . nothing; then S score,
// T status, N new match; empty for no marks.
QString describe(const MatchMoves* moves) {
    // A key absent from the result and a match with no marks both describe as the empty string, so
    // the cases below cannot tell those two apart.
    if (!moves)
        return {};
    QString out;
    // One character per odds cell, in the order home, draw, away. Any kind other than Fell or Rose
    // prints '.'.
    for (const CellMove& m : moves->odds)
        out += m.kind == CellMove::Kind::Fell   ? QLatin1Char('v')
               : m.kind == CellMove::Kind::Rose ? QLatin1Char('^')
                                                : QLatin1Char('.');
    if (moves->score.moved())
        out += QStringLiteral(" S");
    if (moves->status.moved())
        out += QStringLiteral(" T");
    // A newAt of zero means the match is not new; any other value is the time of the load that
    // first saw it.
    if (moves->newAt != 0)
        out += QStringLiteral(" N");
    return out;
}

// Picks the first moved cell in the order home, draw, away, score, status. The "was" and "wasLoad"
// columns in moves_data describe this cell.
const CellMove* firstMoved(const MatchMoves* moves) {
    if (!moves)
        return nullptr;
    for (const CellMove* m :
         {&moves->odds[0], &moves->odds[1], &moves->odds[2], &moves->score, &moves->status})
        if (m->moved())
            return m;
    return nullptr;
}

} // namespace

// Each slot is a QtTest case, run in declaration order. The *_data slots supply the rows for the
// slot of the same name.
class TestMarketMemory : public QObject {
    Q_OBJECT

  private slots:
    void moves_data();
    void moves();
    void summary_data();
    void summary();
    void tooltipAndFading();
    void resultStaysAsHandedOver();
    void outgrownValuesReclaimed();
};

void TestMarketMemory::moves_data() {
    QTest::addColumn<QByteArrayList>("feeds");
    QTest::addColumn<QList<int>>("seconds"); // of each load after the first
    QTest::addColumn<int>("threshold");      // of the last load; 1 is "All"
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("marks");
    // Checked only when some cell is marked; it is the value that cell held before it moved.
    QTest::addColumn<QByteArray>("was"); // of the first marked cell
    // An index into "seconds". It names the earlier load that held the old value, not the load
    // where the move was seen.
    QTest::addColumn<int>("wasLoad");    // the load that held it
    QTest::addColumn<QString>("summary");

    const QByteArray base = Fields().text();
    // The usual pair of loads, the second 30 s after the first.
    const QList<int> two = {0, 30};

    // With one load there is nothing to compare: result->compared is false, so moves() expects an
    // empty summary rather than "Nothing moved".
    QTest::newRow("first load: nothing to compare")
        << QByteArrayList{base} << QList<int>{0} << 1 << QByteArray("1") << QString()
        << QByteArray() << 0 << QString();
    QTest::newRow("unchanged") << QByteArrayList{base, base} << two << 1 << QByteArray("1")
                               << QString() << QByteArray() << 0 << "Nothing moved";
    QTest::newRow("home odds fell")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "1.95"; })} << two << 1
        << QByteArray("1") << "v.." << QByteArray("2.10") << 0 << "1 odds moved";
    QTest::newRow("draw rose, away fell")
        << QByteArrayList{base, changed([](Fields& f) {
                              f.kxn = "3.40";
                              f.k2n = "3.05";
                          })}
        << two << 1 << QByteArray("1") << ".^v" << QByteArray("3.20") << 0 << "2 odds moved";
    // Odds are compared as numbers, not as text, so "2.1" after "2.10" is no move.
    QTest::newRow("same number written otherwise")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "2.1"; })} << two << 1
        << QByteArray("1") << QString() << QByteArray() << 0 << "Nothing moved";
    QTest::newRow("a comma for the point: the same number")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "2,10"; })} << two << 1
        << QByteArray("1") << QString() << QByteArray() << 0 << "Nothing moved";
    QTest::newRow("a comma for the point: fell")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "2,05"; })} << two << 1
        << QByteArray("1") << "v.." << QByteArray("2.10") << 0 << "1 odds moved";
    // The parse must cope with more digits than a 64-bit integer holds; the trailing zeros still
    // give 2.1, equal to 2.10.
    QTest::newRow("more figures than a long holds: the same number")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "2.1000000000000000000"; })} << two
        << 1 << QByteArray("1") << QString() << QByteArray() << 0 << "Nothing moved";
    // A value that is not a number gives no direction, so no mark and no count.
    QTest::newRow("odds no longer a number")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "-"; })} << two << 1
        << QByteArray("1") << QString() << QByteArray() << 0 << "Nothing moved";
    // Zero is not taken as a price, so 2.10 to 0 is not counted as a fall.
    QTest::newRow("odds of 0 are no price: no fall")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "0"; })} << two << 1
        << QByteArray("1") << QString() << QByteArray() << 0 << "Nothing moved";
    // The first load holds -1.5; moving from a negative value to 2.10 is not a rise.
    QTest::newRow("from a negative price: no rise")
        << QByteArrayList{changed([](Fields& f) { f.k1n = "-1.5"; }), base} << two << 1
        << QByteArray("1") << QString() << QByteArray() << 0 << "Nothing moved";
    QTest::newRow("score changed")
        << QByteArrayList{base, changed([](Fields& f) { f.score = "1:0"; })} << two << 1
        << QByteArray("1") << "... S" << QByteArray("-:-") << 0 << "1 score changed";
    QTest::newRow("status changed")
        << QByteArrayList{base, changed([](Fields& f) { f.status = "LIVE"; })} << two << 1
        << QByteArray("1") << "... T" << QByteArray("SOON") << 0 << "1 status changed";
    // The second load keeps match 1 unchanged and adds match 2. Only key "2" gets the N mark, and
    // moves() checks that its newAt equals the load time.
    QTest::newRow("new match") << QByteArrayList{base,
                                                 base + changed([](Fields& f) { f.id = "2"; })}
                               << two << 1 << QByteArray("2") << "... N" << QByteArray() << 0
                               << "1 new match";
    // Spaces and CR LF around the id are trimmed, so " 1\r\n" keys as "1" and the odds are
    // compared.
    QTest::newRow("id trimmed: the same match")
        << QByteArrayList{base, changed([](Fields& f) {
                              f.id = " 1\r\n";
                              f.k1n = "1.95";
                          })}
        << two << 1 << QByteArray("1") << "v.." << QByteArray("2.10") << 0 << "1 odds moved";

    const QByteArray noId = changed([](Fields& f) { f.id = ""; });
    // A record without an id is keyed by date, home team and away team, joined by the 0x1f
    // separator byte.
    const QByteArray noIdKey = "17.05.2025\x1f"
                               "Arsenal\x1f"
                               "Chelsea";
    // An id of only spaces counts as empty, so the key falls back to date and teams and the match
    // is compared.
    QTest::newRow("empty id: known by date and teams")
        << QByteArrayList{noId, changed([](Fields& f) {
                              f.id = "  ";
                              f.k1n = "1.95";
                          })}
        << two << 1 << noIdKey << "v.." << QByteArray("2.10") << 0 << "1 odds moved";
    // Without an id, another home team gives another key, so the record is a new match.
    QTest::newRow("empty id, other home team: a new match")
        << QByteArrayList{noId, changed([](Fields& f) {
                              f.id = "";
                              f.home = "Everton";
                          })}
        << two << 1
        << QByteArray("17.05.2025\x1f"
                      "Everton\x1f"
                      "Chelsea")
        << "... N" << QByteArray() << 0 << "1 new match";

    // Under ">10 %" the first load's record is dropped from the board; it is
    // remembered all the same, so at its first showing it is no new match.
    const QByteArray dropped = changed([](Fields& f) { f.pr1 = "5"; });
    // The first load's record with pr1 "5" is still remembered. At the last load, under -10, pr1
    // "-25" admits it, and it is compared against 2.10 instead of being reported as new.
    QTest::newRow("admitted only at the second load")
        << QByteArrayList{dropped, changed([](Fields& f) {
                              f.k1n = "1.80";
                              f.pr1 = "-25";
                          })}
        << two << -10 << QByteArray("1") << "v.." << QByteArray("2.10") << 0 << "1 odds moved";
    // Under -10, pr1 "5" keeps the record off the board. The cell is still marked, but the summary
    // counts only admitted records, so it reads "Nothing moved".
    QTest::newRow("moved but not on the board: marked, not counted")
        << QByteArrayList{base, changed([](Fields& f) {
                              f.k1n = "2.30";
                              f.pr1 = "5";
                          })}
        << two << -10 << QByteArray("1") << "^.." << QByteArray("2.10") << 0 << "Nothing moved";
    // The same rule holds for a new match: it is marked N, but the summary does not count it.
    QTest::newRow("new but not on the board: marked, not counted")
        << QByteArrayList{base, base + changed([](Fields& f) {
                                    f.id = "2";
                                    f.pr1 = "5";
                                })}
        << two << -10 << QByteArray("2") << "... N" << QByteArray() << 0 << "Nothing moved";
    // Match 1 is missing at 30 s and returns at 60 s. It is compared with the load at 0 s, which
    // last held it, so wasLoad is 0.
    QTest::newRow("back after a load without it: compared with the load that held it")
        << QByteArrayList{base, changed([](Fields& f) { f.id = "2"; }),
                          changed([](Fields& f) { f.k1n = "1.95"; })}
        << QList<int>{0, 30, 60} << 1 << QByteArray("1") << "v.." << QByteArray("2.10") << 0
        << "1 odds moved";
    // Away for as long as what is kept of a match off the feed waits, it comes
    // back as new; the matches that stayed are still known.
    const int keptSeconds = int(OffFeedKeepMs / 1000);
    const QByteArray other = changed([](Fields& f) { f.id = "2"; });
    // Match 1 is last held at 0 s and back at keptSeconds - 30, still inside the keep window, so
    // it is compared with 2.10. Match 2 stays in every load.
    QTest::newRow("back a minute before it would be forgotten: compared")
        << QByteArrayList{base + other, other, changed([](Fields& f) { f.k1n = "1.95"; }) + other}
        << QList<int>{0, keptSeconds - 60, keptSeconds - 30} << 1 << QByteArray("1") << "v.."
        << QByteArray("2.10") << 0 << "1 odds moved";
    const QByteArray third = changed([](Fields& f) { f.id = "3"; });
    const QByteArray fourth = changed([](Fields& f) { f.id = "4"; });
    // Match 1 is last held at 0 s and gone through keptSeconds, so at keptSeconds + 30 it is new.
    // The summary's single new match shows that 3 and 4, fed in the other order, were still known.
    QTest::newRow("back after it was forgotten: a new match, the others known in any order")
        << QByteArrayList{base + other + third + fourth, third + fourth,
                          changed([](Fields& f) { f.k1n = "1.95"; }) + fourth + third}
        << QList<int>{0, keptSeconds, keptSeconds + 30} << 1 << QByteArray("1") << "... N"
        << QByteArray() << 0 << "1 new match";
    // The marks of a match that stayed move with it when the others go.
    QTest::newRow("marks of a match that stayed, after the others were forgotten")
        << QByteArrayList{base + other + third + fourth, third + changed([](Fields& f) {
                                                             f.id = "4";
                                                             f.k1n = "1.95";
                                                         }),
                          third + changed([](Fields& f) {
                              f.id = "4";
                              f.k1n = "1.95";
                          }),
                          changed([](Fields& f) {
                              f.id = "3";
                              f.k1n = "1.95";
                          }) + changed([](Fields& f) {
                              f.id = "4";
                              f.k1n = "1.80";
                          })}
        << QList<int>{0, keptSeconds, keptSeconds + 360, keptSeconds + 420} << 1 << QByteArray("4")
        << "v.." << QByteArray("1.95") << 2 << "2 odds moved";
    // Within one load only the first record of a key is observed. 1.95 is compared and 2.50 is
    // ignored.
    QTest::newRow("one match twice in a load: the first record counts")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "1.95"; }) +
                                    changed([](Fields& f) { f.k1n = "2.50"; })}
        << two << 1 << QByteArray("1") << "v.." << QByteArray("2.10") << 0 << "1 odds moved";
    // The mark made at 30 s is still shown at 240 s. The load at 240 s changes nothing, so its own
    // summary says nothing moved.
    QTest::newRow("a mark lasts through a load that changes nothing")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "1.95"; }),
                          changed([](Fields& f) { f.k1n = "1.95"; })}
        << QList<int>{0, 30, 240} << 1 << QByteArray("1") << "v.." << QByteArray("2.10") << 0
        << "Nothing moved";
    // At 330 s, 300 s after the load that made it, the mark is gone.
    QTest::newRow("a mark is gone 5 min after its load")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "1.95"; }),
                          changed([](Fields& f) { f.k1n = "1.95"; })}
        << QList<int>{0, 30, 330} << 1 << QByteArray("1") << QString() << QByteArray() << 0
        << "Nothing moved";
    // 2.10 to 1.95 fell, then 1.95 to 2.05 rose. The rise replaces the fall, and its old value
    // comes from the load at 30 s.
    QTest::newRow("a later move replaces the mark")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "1.95"; }),
                          changed([](Fields& f) { f.k1n = "2.05"; })}
        << QList<int>{0, 30, 60} << 1 << QByteArray("1") << "^.." << QByteArray("1.95") << 1
        << "1 odds moved";
    // An empty value after 1.95 has no direction; the old fall mark is removed rather than kept.
    QTest::newRow("a change without direction clears the mark")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "1.95"; }),
                          changed([](Fields& f) { f.k1n = ""; })}
        << QList<int>{0, 30, 60} << 1 << QByteArray("1") << QString() << QByteArray() << 0
        << "Nothing moved";
    // Neighbours in the feed around the match that changes: a value written
    // over its room would show as a move of theirs.
    const auto between = [](const QByteArray& middle) {
        return changed([](Fields& f) { f.id = "0"; }) + middle +
               changed([](Fields& f) { f.id = "2"; });
    };
    // At 30 s all three values grow longer. At 60 s the odds fall from 12.125, which was held at
    // load 1. The score and status marks from 30 s still show, but only the odds move is counted
    // at 60 s.
    QTest::newRow("values longer than before, then compared")
        << QByteArrayList{between(base), between(changed([](Fields& f) {
                              f.k1n = "12.125";
                              f.score = "10:10";
                              f.status = "Second half";
                          })),
                          between(changed([](Fields& f) {
                              f.k1n = "11.5";
                              f.score = "10:10";
                              f.status = "Second half";
                          }))}
        << QList<int>{0, 30, 60} << 1 << QByteArray("1") << "v.. S T" << QByteArray("12.125") << 1
        << "1 odds moved";
    // 2.10 to 1.9 is a fall, then 1.9 to 1.925 is a rise. The value shrinks and then grows past
    // its first length.
    QTest::newRow("a value shorter, then longer than at first")
        << QByteArrayList{between(base), between(changed([](Fields& f) { f.k1n = "1.9"; })),
                          between(changed([](Fields& f) { f.k1n = "1.925"; }))}
        << QList<int>{0, 30, 60} << 1 << QByteArray("1") << "^.." << QByteArray("1.9") << 1
        << "1 odds moved";
    // The first load's duplicate 5.00 is ignored, so 1.95 is compared with 2.10.
    QTest::newRow("one match twice in the first load: the first record is kept")
        << QByteArrayList{base + changed([](Fields& f) { f.k1n = "5.00"; }),
                          changed([](Fields& f) { f.k1n = "1.95"; })}
        << two << 1 << QByteArray("1") << "v.." << QByteArray("2.10") << 0 << "1 odds moved";
    const QByteArray twiceNew =
        base + changed([](Fields& f) { f.id = "2"; }) + changed([](Fields& f) {
            f.id = "2";
            f.k1n = "5.00";
        });
    // Two records of one new key count as one new match.
    QTest::newRow("a new match twice in a load: one new match")
        << QByteArrayList{base, twiceNew} << two << 1 << QByteArray("2") << "... N" << QByteArray()
        << 0 << "1 new match";
    // The kept first record of match 2 held 2.10, so 1.95 at 330 s is a fall from load 1. The N
    // mark from 30 s has faded by then, so no N shows.
    QTest::newRow("a new match twice in a load: the first record kept")
        << QByteArrayList{base, twiceNew, base + changed([](Fields& f) {
                                              f.id = "2";
                                              f.k1n = "1.95";
                                          })}
        << QList<int>{0, 30, 330} << 1 << QByteArray("2") << "v.." << QByteArray("2.10") << 1
        << "1 odds moved";
    // The home fall from 30 s has faded by 340 s, 310 s later. The draw fall seen at 240 s still
    // shows; its old value 3.20 was held at load 1.
    QTest::newRow("an older mark fades, a later one of the match stays")
        << QByteArrayList{base, changed([](Fields& f) { f.k1n = "1.95"; }), changed([](Fields& f) {
                              f.k1n = "1.95";
                              f.kxn = "3.00";
                          }),
                          changed([](Fields& f) {
                              f.k1n = "1.95";
                              f.kxn = "3.00";
                          })}
        << QList<int>{0, 30, 240, 340} << 1 << QByteArray("1") << ".v." << QByteArray("3.20") << 1
        << "Nothing moved";
    // Match 1 has two falls and a rise plus a score and status change. Match 2 changes score and
    // status. Matches 3 and 4 are new, which gives every count in the summary.
    QTest::newRow("everything at once, counted over two matches")
        << QByteArrayList{base + changed([](Fields& f) { f.id = "2"; }),
                          changed([](Fields& f) {
                              f.k1n = "1.90";
                              f.kxn = "3.00";
                              f.k2n = "4.00";
                              f.score = "0:1";
                              f.status = "LIVE";
                          }) + changed([](Fields& f) {
                              f.id = "2";
                              f.score = "1:0";
                              f.status = "LIVE";
                          }) + changed([](Fields& f) { f.id = "3"; }) +
                              changed([](Fields& f) { f.id = "4"; })}
        << two << 1 << QByteArray("1") << "vv^ S T" << QByteArray("2.10") << 0
        << "3 odds moved, 2 new matches, 2 scores changed, 2 statuses changed";
}

void TestMarketMemory::moves() {
    QFETCH(QByteArrayList, feeds);
    QFETCH(QList<int>, seconds);
    QFETCH(int, threshold);
    QFETCH(QByteArray, key);
    QFETCH(QString, marks);
    QFETCH(QByteArray, was);
    QFETCH(int, wasLoad);
    QFETCH(QString, summary);

    MarketMemory memory;
    // Before any load there is no result to hand over.
    QVERIFY(!memory.latest());
    for (qsizetype i = 0; i < feeds.size(); ++i) {
        // Only the last load's filter counts here; the earlier ones show "All".
        load(memory, feeds[i], seconds[i], i + 1 == feeds.size() ? threshold : 1);
    }
    const std::shared_ptr<const MarketMoves> result = memory.latest();
    QVERIFY(result);
    // loadedAt is in milliseconds since the epoch and equals the last load's time.
    QCOMPARE(result->loadedAt, FirstLoad.addSecs(seconds.last()).toMSecsSinceEpoch());
    // The summary is only meaningful once a load was compared with an earlier one.
    QCOMPARE(result->compared ? MovesSummary(result->counts) : QString(), summary);

    const MatchMoves* moves = result->find(key);
    QCOMPARE(describe(moves), marks);
    // The old value and its load time are checked only when some cell is marked.
    if (const CellMove* move = firstMoved(moves)) {
        QCOMPARE(QByteArray::fromStdString(move->was), was);
        QCOMPARE(move->wasAt, FirstLoad.addSecs(seconds[wasLoad]).toMSecsSinceEpoch());
    }
    // A new mark carries the time of the load that made it, and that is the newest load in each
    // such row.
    if (moves && moves->newAt != 0)
        QCOMPARE(moves->newAt, result->loadedAt);
}

void TestMarketMemory::summary_data() {
    QTest::addColumn<int>("odds");
    QTest::addColumn<int>("newMatches");
    QTest::addColumn<int>("scores");
    QTest::addColumn<int>("statuses");
    QTest::addColumn<QString>("text");

    // Parts with a zero count are left out; when all four are zero the text is "Nothing moved".
    QTest::newRow("nothing") << 0 << 0 << 0 << 0 << "Nothing moved";
    // Counts of one take the singular forms "match" and "status"; "odds" stays the same.
    QTest::newRow("ones") << 1 << 1 << 1 << 1
                          << "1 odds moved, 1 new match, 1 score changed, 1 status changed";
    QTest::newRow("the usual") << 12 << 2 << 1 << 0
                               << "12 odds moved, 2 new matches, 1 score changed";
    QTest::newRow("zero parts left out") << 0 << 3 << 0 << 2 << "3 new matches, 2 statuses changed";
    QTest::newRow("scores alone") << 0 << 0 << 5 << 0 << "5 scores changed";
}

void TestMarketMemory::summary() {
    QFETCH(int, odds);
    QFETCH(int, newMatches);
    QFETCH(int, scores);
    QFETCH(int, statuses);
    QFETCH(QString, text);
    // The brace list is filled in the order odds, new matches, scores, statuses.
    QCOMPARE(MovesSummary({odds, newMatches, scores, statuses}), text);
}

void TestMarketMemory::tooltipAndFading() {
    // The fields are the kind, the time of the move, the old value and the time of the load that
    // held it. The tooltip shows the old value with that load's local time.
    const CellMove move{CellMove::Kind::Fell, FirstLoad.addSecs(30).toMSecsSinceEpoch(), "2.10",
                        FirstLoad.toMSecsSinceEpoch()};
    QCOMPARE(MoveTooltip(u"1.95", move), QStringLiteral("1.95, was 2.10 at 15:31:40"));
    // Cyrillic from the feed's code page.
    const CellMove status{CellMove::Kind::Changed, 0, "\xcf\xe5\xf0\xe5\xf0\xfb\xe2",
                          FirstLoad.toMSecsSinceEpoch()};
    QCOMPARE(MoveTooltip(u"LIVE", status), QStringLiteral("LIVE, was Перерыв at 15:31:40"));

    // Strength is 1 at the mark's time and falls linearly to 0 at MoveFadeMs after it: half the
    // period gives 0.5.
    QCOMPARE(MarkStrength(1000, 1000), 1.0);
    QCOMPARE(MarkStrength(1000, 1000 + MoveFadeMs / 2), 0.5);
    QCOMPARE(MarkStrength(1000, 1000 + MoveFadeMs), 0.0);
    // Past the fade period the strength stays at 0 and does not go negative.
    QCOMPARE(MarkStrength(1000, 1000 + 10 * MoveFadeMs), 0.0);
    QCOMPARE(MarkStrength(1000, 0), 1.0); // a clock set back shows it whole
}

// The window keeps the result it took while the loader's thread moves on:
// a later load must leave it as it was.
void TestMarketMemory::resultStaysAsHandedOver() {
    MarketMemory memory;
    load(memory, Fields().text(), 0);
    load(memory, changed([](Fields& f) { f.k1n = "1.95"; }), 30);
    // The test keeps its own shared pointer to this result, as a window would.
    const std::shared_ptr<const MarketMoves> taken = memory.latest();
    QCOMPARE(describe(taken->find("1")), QStringLiteral("v.."));

    // Two further loads run on another thread and change the same match. The assertions after
    // waitForFinished() check that the taken result did not change.
    QFuture<void> later = QtConcurrent::run([&memory] {
        load(memory, changed([](Fields& f) { f.k1n = "2.40"; }), 60);
        load(memory, changed([](Fields& f) { f.kxn = "9.00"; }), 90);
    });
    later.waitForFinished();
    QCOMPARE(describe(taken->find("1")), QStringLiteral("v.."));
    // The old value must also survive; it must not show the 2.40 written by a later load.
    QCOMPARE(QByteArray::fromStdString(taken->find("1")->odds[0].was), QByteArray("2.10"));
    // 2.40 back to 2.10 at the last load.
    QCOMPARE(describe(memory.latest()->find("1")), QStringLiteral("v^."));
}

// Every load lengthens every match's status, so that each leaves its old
// values behind: what is left behind is reclaimed now and then, and every
// match, by id or by date and teams, keeps its values through it.
void TestMarketMemory::outgrownValuesReclaimed() {
    // Enough matches that the status text left behind piles up over the loads.
    constexpr int Matches = 2000;
    const auto feed = [&](int n) {
        QByteArray out;
        for (int i = 0; i < Matches; ++i)
            out += changed([&](Fields& f) {
                // Every tenth match without an id.
                f.id = i % 10 == 0 ? QByteArray() : QByteArray::number(i);
                f.home = "Home " + QByteArray::number(i);
                // At load n every status is "S" plus 6n copies of one letter chosen by i % 26, so
                // each load's value is longer than the last.
                f.status = "S" + QByteArray(6 * n, char('a' + i % 26));
            });
        return out;
    };
    MarketMemory memory;
    bool reclaimed = false;
    std::size_t wastedBefore = 0;
    // Twelve loads, 30 s apart, all well inside the fade and keep windows.
    for (int n = 0; n < 12; ++n) {
        const QByteArray text = feed(n);
        load(memory, text, 30 * n);
        const MarketMemory::Footprint footprint = memory.footprint();
        // The number of known matches stays at 2000. The id-less ones stay apart because their
        // home teams differ.
        QCOMPARE(footprint.matches, std::size_t(Matches));
        // Text left behind must never exceed the text still in use.
        QVERIFY2(footprint.wastedBytes <= footprint.textBytes,
                 qPrintable(QStringLiteral("load %1: %2 bytes left behind, %3 in use")
                                .arg(n)
                                .arg(footprint.wastedBytes)
                                .arg(footprint.textBytes)));
        // Reclaiming shows up as the wasted bytes dropping from one load to the next.
        reclaimed = reclaimed || footprint.wastedBytes < wastedBefore;
        wastedBefore = footprint.wastedBytes;
        // The first load has nothing to compare against.
        if (n == 0)
            continue;
        const std::shared_ptr<const MarketMoves> result = memory.latest();
        // Every match's status grew, so every one is counted as changed.
        QCOMPARE(result->counts.statuses, Matches);
        QCOMPARE(result->size(), std::size_t(Matches));
        ReadFeed(text, 64, [&](std::span<MatchRecordView> batch) {
            for (const MatchRecordView& record : batch) {
                // MatchKey must build the same key the memory stores, including the date-and-teams
                // key for id-less records.
                const MatchMoves* moves = result->find(MatchKey(record));
                QVERIFY(moves);
                // The old status is the previous load's value, 6 letters shorter.
                // record.status.at(1) reads that match's letter.
                QCOMPARE(QByteArray::fromStdString(moves->status.was),
                         "S" + QByteArray(6 * (n - 1), record.status.at(1)));
                QCOMPARE(describe(moves), QStringLiteral("... T"));
            }
        });
        // Stop after the first failing load rather than repeating the failure across the remaining
        // loads.
        if (QTest::currentTestFailed())
            return;
    }
    // Over twelve loads, reclaiming must have happened at least once.
    QVERIFY(reclaimed);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMarketMemory)
#include "test_marketmemory.moc"
