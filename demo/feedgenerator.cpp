#include "demo/feedgenerator.h"

#include "base/codepage.h"

#include <QSet>
#include <QString>
#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

namespace vantrel {

namespace {

struct LeagueSource {
    const char* name;
    std::vector<const char*> teams; // UTF-8
};

// Keys before the first "." are flag-table names, except the last two.
const std::vector<LeagueSource> LeagueSources = {
    {"England. Premier League",
     {"Arsenal", "Chelsea", "Liverpool", "Manchester City", "Manchester United", "Tottenham",
      "Newcastle", "Aston Villa", "Everton", "West Ham", "Brighton", "Fulham"}},
    {"England. Championship",
     {"Leeds United", "Sunderland", "Norwich", "Watford", "Middlesbrough", "Sheffield United"}},
    {"Russia. Premier League",
     {"Спартак Москва", "ЦСКА", "Зенит", "Локомотив Москва", "Динамо Москва", "Краснодар", "Ростов",
      "Рубин", "Ахмат", "Крылья Советов"}},
    {"Ukraine. Premier League",
     {"Динамо Киев", "Шахтёр Донецк", "Днепр-1", "Ворскла", "Заря", "Александрия"}},
    {"Spain. La Liga",
     {"Real Madrid", "Barcelona", "Atletico Madrid", "Sevilla", "Valencia", "Villarreal",
      "Real Sociedad", "Athletic Bilbao", "Betis", "Celta"}},
    {"Germany. Bundesliga",
     {"Bayern Munich", "Borussia Dortmund", "RB Leipzig", "Bayer Leverkusen", "Eintracht Frankfurt",
      "VfB Stuttgart", "Wolfsburg", "Freiburg", "Union Berlin", "Werder Bremen"}},
    {"Italy. Serie A",
     {"Juventus", "Inter", "Milan", "Napoli", "Roma", "Lazio", "Atalanta", "Fiorentina", "Torino",
      "Bologna"}},
    {"France. Ligue 1",
     {"Paris SG", "Marseille", "Lyon", "Monaco", "Lille", "Nice", "Rennes", "Lens"}},
    {"Holland. Eredivisie", {"Ajax", "PSV", "Feyenoord", "AZ Alkmaar", "Twente", "Utrecht"}},
    {"Portugal. Primeira Liga",
     {"Benfica", "Porto", "Sporting", "Braga", "Vitoria Guimaraes", "Boavista"}},
    {"Brazil. Serie A",
     {"Flamengo", "Palmeiras", "Corinthians", "Sao Paulo", "Santos", "Gremio", "Fluminense",
      "Botafogo"}},
    {"Argentina. Primera Division",
     {"Boca Juniors", "River Plate", "Racing Club", "Independiente", "San Lorenzo", "Estudiantes"}},
    {"UEFA. Champions League",
     {"Real Madrid", "Bayern Munich", "Manchester City", "Barcelona", "Paris SG", "Inter",
      "Benfica", "Porto", "Ajax", "Celtic"}},
    {"Czech Rep. First League",
     {"Sparta Prague", "Slavia Prague", "Viktoria Plzen", "Banik Ostrava", "Slovan Liberec",
      "Sigma Olomouc"}},
    {"Japan. J1 League",
     {"Kashima Antlers", "Urawa Reds", "Yokohama F. Marinos", "Kawasaki Frontale", "Gamba Osaka",
      "Cerezo Osaka"}},
    {"Atlantis. First Division",
     {"Poseidonia", "Coral City", "Tidehaven", "Deepwater United", "Sunken Rovers", "Trident"}},
    {"Club Friendlies",
     {"Celtic", "Rangers", "Galatasaray", "Fenerbahce", "Olympiacos", "Anderlecht"}},
};

struct League {
    QByteArray name;
    std::vector<QByteArray> teams;
};

const std::vector<League>& leagues() {
    static const std::vector<League> table = [] {
        std::vector<League> result;
        for (const LeagueSource& source : LeagueSources) {
            League league{toCp1251(QString::fromUtf8(source.name)), {}};
            for (const char* team : source.teams)
                league.teams.push_back(toCp1251(QString::fromUtf8(team)));
            result.push_back(std::move(league));
        }
        return result;
    }();
    return table;
}

// Two clubs of a league that meet, as indexes into its teams (home before
// away in the table; a match may turn them round).
struct Fixture {
    const League* league = nullptr;
    int home = 0;
    int away = 0;
};

// Every pair of clubs of every league, once: a pair that an earlier league
// already holds (the same clubs in a cup) is left out, so that two clubs meet
// at most once in a feed.
const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> table = [] {
        std::vector<Fixture> result;
        QSet<QByteArray> pairs;
        for (const League& league : leagues()) {
            const int count = int(league.teams.size());
            for (int home = 0; home < count; ++home) {
                for (int away = home + 1; away < count; ++away) {
                    const QByteArray& a = league.teams[std::size_t(home)];
                    const QByteArray& b = league.teams[std::size_t(away)];
                    const QByteArray pair = a < b ? a + '\n' + b : b + '\n' + a;
                    if (!pairs.contains(pair)) {
                        pairs.insert(pair);
                        result.push_back({&league, home, away});
                    }
                }
            }
        }
        return result;
    }();
    return table;
}

// Once every pair has played, the clubs' other sides take the field: the
// youth, reserve and women's teams, then the same again numbered.
constexpr std::array<const char*, 9> SideNames = {" U21",   " U19", " II",  " U23", " Reserves",
                                                  " Women", " U18", " U20", " U17"};

void appendTeam(QByteArray& out, const QByteArray& club, int side) {
    out.append(club);
    if (side == 0)
        return;
    out.append(SideNames[std::size_t((side - 1) % int(SideNames.size()))]);
    if (const int lap = (side - 1) / int(SideNames.size()); lap > 0) {
        out.append(' ');
        out.append(QByteArray::number(lap + 1));
    }
}

struct Status {
    const char* word;
    int weight;  // out of 100
    bool played; // has a score
};
constexpr std::array<Status, 6> Statuses = {{{"SOON", 40, false},
                                             {"LIVE", 20, true},
                                             {"HT", 6, true},
                                             {"FINISH", 20, true},
                                             {"CANCEL", 6, false},
                                             {"POSTP", 8, false}}};

// splitmix64: small, fast, and good enough to make odds look random.
quint64 mix(quint64 x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

class Random {
  public:
    explicit Random(quint64 seed) : state_(seed) {}
    quint64 next() { return state_ = mix(state_); }
    int below(int n) { return int(next() % quint64(n)); }
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    double between(double low, double high) { return low + (high - low) * unit(); }

  private:
    quint64 state_;
};

// The change of one odds value, in per cent, before the request's drift:
// about 31 % of values fall by 10 % or more, 10 % by 30 % or more.
double baseChange(Random& random) {
    const double band = random.unit();
    if (band < 0.10)
        return random.between(-45.0, -30.0);
    if (band < 0.19)
        return random.between(-29.5, -20.0);
    if (band < 0.31)
        return random.between(-19.5, -10.0);
    if (band < 0.78)
        return random.between(-8.0, 8.0);
    return random.between(10.0, 35.0);
}

// Odds in hundredths, from a probability with the bookmaker's margin.
int oddsFor(double probability) {
    return std::max(101, int(std::lround(100.0 / (probability * 1.06))));
}

void appendNumber(QByteArray& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void appendTwoDigits(QByteArray& out, int value) {
    out.append(char('0' + value / 10));
    out.append(char('0' + value % 10));
}

// 1.85 from 185: two decimals and a point, whatever the locale.
void appendOdds(QByteArray& out, int hundredths) {
    appendNumber(out, hundredths / 100);
    out.append('.');
    appendTwoDigits(out, hundredths % 100);
}

class Element {
  public:
    Element(QByteArray& out, const char* name) : out_(out), name_(name) {
        out_.append('<').append(name_).append('>');
    }
    ~Element() { out_.append("</").append(name_).append('>'); }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

  private:
    QByteArray& out_;
    const char* name_;
};

// What a match is apart from its current odds, status and score: the same for
// every request of a seed.
struct MatchFacts {
    const League* league = nullptr;
    int home = 0;
    int away = 0;
    int side = 0; // 0 for the clubs' first teams, see appendTeam()
    QDate day;
    int hour = 0;
    int minute = 0;
    int status = 0; // into Statuses
    int homeGoals = 0;
    int awayGoals = 0;
    std::array<int, 3> opening{};
    std::array<double, 3> change{}; // per cent, opening to current, before any drift
};

MatchFacts matchFacts(const FeedOptions& options, int index) {
    Random match(mix(options.seed) ^ mix(quint64(index) + 0x5EED));
    MatchFacts facts;
    // Each index its own fixture: the indexes of one lap over all pairs go
    // through the pairs in an order of the seed's (a stride coprime with
    // their number, from a seeded start), so the leagues come mixed.
    const std::vector<Fixture>& table = fixtures();
    const quint64 count = table.size();
    static const quint64 stride = [count] {
        quint64 step = count * 618 / 1000;
        while (std::gcd(step, count) != 1)
            ++step;
        return step;
    }();
    const quint64 lap = quint64(index) / count;
    const quint64 start = mix(options.seed ^ mix(lap + 0xF1C7)) % count;
    const Fixture& fixture = table[std::size_t((quint64(index) % count * stride + start) % count)];
    facts.league = fixture.league;
    facts.side = int(lap);
    facts.home = fixture.home;
    facts.away = fixture.away;
    if (match.below(2) == 1)
        std::swap(facts.home, facts.away);
    facts.day = options.firstDay.addDays(match.below(3));
    facts.hour = 12 + match.below(11);
    facts.minute = 15 * match.below(4);

    int roll = match.below(100);
    for (int s = 0; s < int(Statuses.size()); ++s) {
        facts.status = s;
        if (roll < Statuses[std::size_t(s)].weight)
            break;
        roll -= Statuses[std::size_t(s)].weight;
    }
    facts.homeGoals = match.below(4);
    facts.awayGoals = match.below(3);

    const double homeWin = match.between(0.15, 0.75);
    const double draw = std::min(match.between(0.18, 0.32), 0.94 - homeWin);
    const double awayWin = 1.0 - homeWin - draw;
    facts.opening = {oddsFor(homeWin), oddsFor(draw), oddsFor(awayWin)};
    for (double& change : facts.change)
        change = baseChange(match);
    return facts;
}

int currentOdds(int opening, double changePercent) {
    return std::max(101, int(std::lround(opening * (1.0 + changePercent / 100.0))));
}

// What changes while a match is listed.
struct MatchState {
    int index = 0;
    std::array<int, 3> current{};
    int status = 0;
    int homeGoals = 0;
    int awayGoals = 0;
};

void appendMatch(QByteArray& out, const MatchFacts& facts, const MatchState& state) {
    const Status& status = Statuses[std::size_t(state.status)];
    out.append("<match>");
    {
        Element e(out, "id");
        appendNumber(out, 100001 + state.index);
    }
    {
        Element e(out, "date");
        appendTwoDigits(out, facts.day.day());
        out.append('.');
        appendTwoDigits(out, facts.day.month());
        out.append('.');
        appendNumber(out, facts.day.year());
    }
    {
        Element e(out, "time");
        appendTwoDigits(out, facts.hour);
        out.append(':');
        appendTwoDigits(out, facts.minute);
    }
    {
        Element e(out, "home");
        appendTeam(out, facts.league->teams[std::size_t(facts.home)], facts.side);
    }
    {
        Element e(out, "away");
        appendTeam(out, facts.league->teams[std::size_t(facts.away)], facts.side);
    }
    {
        Element e(out, "liga");
        out.append(facts.league->name);
    }
    const char* openingNames[3] = {"k1o", "kxo", "k2o"};
    const char* currentNames[3] = {"k1n", "kxn", "k2n"};
    const char* percentNames[3] = {"pr1", "prx", "pr2"};
    for (std::size_t k = 0; k < 3; ++k) {
        Element e(out, openingNames[k]);
        appendOdds(out, facts.opening[k]);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        Element e(out, currentNames[k]);
        appendOdds(out, state.current[k]);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        Element e(out, percentNames[k]);
        appendNumber(out, std::lround(double(state.current[k] - facts.opening[k]) * 100.0 /
                                      facts.opening[k]));
    }
    {
        Element e(out, "score");
        if (status.played) {
            appendNumber(out, state.homeGoals);
            out.append(':');
            appendNumber(out, state.awayGoals);
        } else {
            out.append("-:-");
        }
    }
    {
        Element e(out, "status");
        out.append(status.word);
    }
    out.append("</match>\n");
}

// One match of a plain feed: everything but a small wobble of the current odds
// (drawn anew for each request) stays the same from one request to the next.
void appendMatch(QByteArray& out, const FeedOptions& options, int index) {
    const MatchFacts facts = matchFacts(options, index);
    Random drift(mix(options.seed ^ mix(options.request + 1)) ^ mix(quint64(index)));
    MatchState state{index, {}, facts.status, facts.homeGoals, facts.awayGoals};
    for (std::size_t k = 0; k < 3; ++k)
        state.current[k] =
            currentOdds(facts.opening[k], facts.change[k] + drift.between(-2.5, 2.5));
    appendMatch(out, facts, state);
}

QByteArray feedStart(qsizetype matches) {
    QByteArray out;
    out.reserve(qMax<qsizetype>(matches, 0) * 340 + 128);
    out.append("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<feed>\n");
    return out;
}

constexpr int Soon = 0;
constexpr int Live = 1;
constexpr int HalfTime = 2;
constexpr int Finish = 3;

} // namespace

QByteArray GenerateFeed(const FeedOptions& options) {
    QByteArray out = feedStart(options.matches);
    for (int i = 0; i < options.matches; ++i)
        appendMatch(out, options, i);
    out.append("</feed>\n");
    return out;
}

DriftingMarket::DriftingMarket(const FeedOptions& options) : options_(options) {
    listed_.reserve(std::size_t(qMax(options.matches, 0)));
    for (int i = 0; i < options.matches; ++i)
        listed_.push_back(fresh(i, true));
    nextIndex_ = qMax(options.matches, 0);
}

DriftingMarket::Listed DriftingMarket::fresh(int index, bool started) const {
    const MatchFacts facts = matchFacts(options_, index);
    Listed match{index, {}, facts.status, facts.homeGoals, facts.awayGoals};
    for (std::size_t k = 0; k < 3; ++k)
        match.current[k] = currentOdds(facts.opening[k], facts.change[k]);
    // A match that joins a running market has not kicked off yet.
    if (!started) {
        match.status = Soon;
        match.homeGoals = match.awayGoals = 0;
    }
    return match;
}

QByteArray DriftingMarket::feed() const {
    QByteArray out = feedStart(qsizetype(listed_.size()));
    for (const Listed& match : listed_)
        appendMatch(
            out, matchFacts(options_, match.index),
            MatchState{match.index, match.current, match.status, match.homeGoals, match.awayGoals});
    out.append("</feed>\n");
    return out;
}

void DriftingMarket::step() {
    ++steps_;
    Random random(mix(options_.seed ^ mix(steps_ + 0xD21F7)));
    for (Listed& match : listed_) {
        switch (match.status) {
        case Soon:
            if (random.below(100) < 4) {
                match.status = Live;
                match.homeGoals = match.awayGoals = 0;
            }
            break;
        case Live:
            if (const int roll = random.below(100); roll < 3)
                ++match.homeGoals;
            else if (roll < 5)
                ++match.awayGoals;
            else if (roll < 7)
                match.status = HalfTime;
            else if (roll < 9)
                match.status = Finish;
            break;
        case HalfTime:
            if (random.below(100) < 25)
                match.status = Live;
            break;
        case Finish:
            if (random.below(100) < 10) {
                match = fresh(nextIndex_++, false);
                continue;
            }
            break;
        default: // cancelled or postponed: the market on it is closed
            continue;
        }
        if (match.status == Finish)
            continue;
        for (int& odds : match.current) {
            if (random.below(100) >= 4)
                continue;
            // Money comes in on one side more often than it leaves it.
            const double percent =
                random.below(3) < 2 ? -random.between(1.0, 8.0) : random.between(1.0, 6.0);
            const int moved = std::max(101, int(std::lround(odds * (1.0 + percent / 100.0))));
            // Small odds round back to themselves: a move is at least a hundredth.
            odds = moved != odds ? moved : std::max(101, odds + (percent < 0 ? -1 : 1));
        }
    }
}

} // namespace vantrel
