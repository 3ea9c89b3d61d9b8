#pragma once

// What every benchmark that compares Kelvo with a peer program shares, so
// that neither side is favoured: both run on the same cores, the two sides
// take turns run by run (the first goes second the next time), and each
// side's figure is the median of its runs with their range beside it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sched.h>

namespace kelvo::bench {

// The cores both sides run on: KELVO_BENCH_CORES as taskset reads it ("2,3"
// or "2-5"), else the last two of those this process may use.
inline QString comparisonCores() {
  const QString chosen = qEnvironmentVariable("KELVO_BENCH_CORES").trimmed();
  if (!chosen.isEmpty()) return chosen;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return QStringLiteral("0");
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &allowed)) cores.push_back(core);
  }
  if (cores.empty()) return QStringLiteral("0");
  if (cores.size() == 1) return QString::number(cores.back());
  return QStringLiteral("%1,%2").arg(cores[cores.size() - 2]).arg(cores.back());
}

// The cores of a list in taskset's notation ("2,3", "4-6,8").
inline std::vector<int> coresOf(const QString& list) {
  std::vector<int> cores;
  for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
    const QStringList range = part.split(u'-');
    const int first = range.front().toInt();
    const int last = range.size() > 1 ? range.back().toInt() : first;
    for (int core = first; core <= last; ++core) cores.push_back(core);
  }
  return cores;
}

// The command line that runs `command` on `cores`.
inline QStringList pinnedTo(const QString& cores, const QStringList& command) {
  return QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), cores} + command;
}
inline QStringList pinned(const QStringList& command) { return pinnedTo(comparisonCores(), command); }

// Keeps this process (and what it starts from now on) to `cores`; false
// when the system refuses.
inline bool pinThisProcessTo(const QString& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int core : coresOf(cores)) CPU_SET(core, &set);
  return ::sched_setaffinity(0, sizeof(set), &set) == 0;
}

// Runs one run of each side, in turns: Kelvo first on even runs, the peer
// first on odd ones.
inline void inTurns(int run, const std::function<void()>& ours, const std::function<void()>& theirs) {
  if (run % 2 == 0) {
    ours();
    theirs();
  } else {
    theirs();
    ours();
  }
}

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
  int runs = 0;
};

inline Spread spreadOf(std::vector<double> values) {
  Spread spread;
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  spread.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  spread.low = values.front();
  spread.high = values.back();
  spread.runs = static_cast<int>(values.size());
  return spread;
}

// "12.3 ms (10.1 to 15.2 over 9 runs)", with `decimals` places.
inline QByteArray describe(const std::vector<double>& values, const char* unit, int decimals = 1) {
  const Spread spread = spreadOf(values);
  return QStringLiteral("%1 %2 (%3 to %4 over %5 runs)")
      .arg(spread.median, 0, 'f', decimals)
      .arg(QString::fromUtf8(unit))
      .arg(spread.low, 0, 'f', decimals)
      .arg(spread.high, 0, 'f', decimals)
      .arg(spread.runs)
      .toUtf8();
}

// The ratio of the medians, ours / theirs.
inline double medianRatio(const std::vector<double>& ours, const std::vector<double>& theirs) {
  const double peer = spreadOf(theirs).median;
  return peer > 0 ? spreadOf(ours).median / peer : 0;
}

}  // namespace kelvo::bench
