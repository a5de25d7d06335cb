#include "demo/feedgenerator.h"

#include "base/codepage.h"

#include <QString>
#include <array>
#include <charconv>
#include <cmath>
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
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next() { return m_state = mix(m_state); }
    int below(int n) { return int(next() % quint64(n)); }
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    double between(double low, double high) { return low + (high - low) * unit(); }

  private:
    quint64 m_state;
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
    Element(QByteArray& out, const char* name) : m_out(out), m_name(name) {
        m_out.append('<').append(m_name).append('>');
    }
    ~Element() { m_out.append("</").append(m_name).append('>'); }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

  private:
    QByteArray& m_out;
    const char* m_name;
};

void appendMatch(QByteArray& out, const FeedOptions& options, int index) {
    // Everything but the drift depends on the match alone, so the list stays
    // the same from one request to the next.
    Random match(mix(options.seed) ^ mix(quint64(index) + 0x5EED));
    Random drift(mix(options.seed ^ mix(options.request + 1)) ^ mix(quint64(index)));

    const League& league = leagues()[match.below(int(leagues().size()))];
    const int teamCount = int(league.teams.size());
    const int home = match.below(teamCount);
    const int away = (home + 1 + match.below(teamCount - 1)) % teamCount;
    const QDate day = options.firstDay.addDays(match.below(3));
    const int hour = 12 + match.below(11);
    const int minute = 15 * match.below(4);

    int roll = match.below(100);
    const Status* status = &Statuses[0];
    for (const Status& candidate : Statuses) {
        status = &candidate;
        if (roll < candidate.weight)
            break;
        roll -= candidate.weight;
    }
    const int homeGoals = match.below(4);
    const int awayGoals = match.below(3);

    const double homeWin = match.between(0.15, 0.75);
    const double draw = std::min(match.between(0.18, 0.32), 0.94 - homeWin);
    const double awayWin = 1.0 - homeWin - draw;
    const std::array<int, 3> opening = {oddsFor(homeWin), oddsFor(draw), oddsFor(awayWin)};
    std::array<int, 3> current{};
    std::array<long, 3> percent{};
    for (int k = 0; k < 3; ++k) {
        const double change = baseChange(match) + drift.between(-2.5, 2.5);
        current[k] = std::max(101, int(std::lround(opening[k] * (1.0 + change / 100.0))));
        percent[k] = std::lround(double(current[k] - opening[k]) * 100.0 / opening[k]);
    }

    out.append("<match>");
    {
        Element e(out, "id");
        appendNumber(out, 100001 + index);
    }
    {
        Element e(out, "date");
        appendTwoDigits(out, day.day());
        out.append('.');
        appendTwoDigits(out, day.month());
        out.append('.');
        appendNumber(out, day.year());
    }
    {
        Element e(out, "time");
        appendTwoDigits(out, hour);
        out.append(':');
        appendTwoDigits(out, minute);
    }
    {
        Element e(out, "home");
        out.append(league.teams[home]);
    }
    {
        Element e(out, "away");
        out.append(league.teams[away]);
    }
    {
        Element e(out, "liga");
        out.append(league.name);
    }
    const char* openingNames[3] = {"k1o", "kxo", "k2o"};
    const char* currentNames[3] = {"k1n", "kxn", "k2n"};
    const char* percentNames[3] = {"pr1", "prx", "pr2"};
    for (int k = 0; k < 3; ++k) {
        Element e(out, openingNames[k]);
        appendOdds(out, opening[k]);
    }
    for (int k = 0; k < 3; ++k) {
        Element e(out, currentNames[k]);
        appendOdds(out, current[k]);
    }
    for (int k = 0; k < 3; ++k) {
        Element e(out, percentNames[k]);
        appendNumber(out, percent[k]);
    }
    {
        Element e(out, "score");
        if (status->played) {
            appendNumber(out, homeGoals);
            out.append(':');
            appendNumber(out, awayGoals);
        } else {
            out.append("-:-");
        }
    }
    {
        Element e(out, "status");
        out.append(status->word);
    }
    out.append("</match>\n");
}

} // namespace

QByteArray GenerateFeed(const FeedOptions& options) {
    QByteArray out;
    out.reserve(qsizetype(qMax(options.matches, 0)) * 340 + 128);
    out.append("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<feed>\n");
    for (int i = 0; i < options.matches; ++i)
        appendMatch(out, options, i);
    out.append("</feed>\n");
    return out;
}

} // namespace vantrel
