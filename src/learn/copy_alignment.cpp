// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn/copy_alignment.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

namespace {

using Word = uint64_t;
constexpr uint32_t kWordBits = 64;

// The first band tried for a whole alignment, doubled until the distance
// found is within it: a few blocks a column, so that a good copy costs
// little more than reading it.
constexpr uint32_t kFirstBand = 64;

// The widest band, the whole table, which holds every alignment.
uint32_t WidestBand(size_t n, size_t m) {
  return static_cast<uint32_t>(std::max(n, m));
}

// The band a whole alignment is tried in first: never narrower than the
// difference of the lengths, which every alignment has to cost.
uint32_t FirstBand(size_t n, size_t m) {
  const uint32_t narrowest = static_cast<uint32_t>(std::max(n, m) - std::min(n, m));
  return std::min(WidestBand(n, m), std::max(narrowest, kFirstBand));
}

// A cell no alignment within the band reaches.
constexpr uint32_t kOutsideBand = UINT32_MAX / 2;

// The difference between two neighbouring cells of a row (-1, 0 or +1) as
// two bits, so that it enters the next block's words as it left the last.
struct RowStep {
  Word plus;
  Word minus;
};
constexpr RowStep kRowStepUp{1, 0};

// One 64-row block of Myers' bit-parallel column step. Pv and Mv hold the
// block's vertical differences (+1 and -1) of the column before; eq marks
// the rows whose symbol equals the column's; in is the horizontal
// difference entering at the block's top. Updates Pv and Mv to the new
// column and returns the difference leaving at its bottom. Branch-free: the
// differences leaving a block are as often +1 as not.
RowStep AdvanceBlock(Word& pv, Word& mv, Word eq, RowStep in) {
  const Word xv = eq | mv;
  eq |= in.minus;
  const Word xh = (((eq & pv) + pv) ^ pv) | eq;
  Word ph = mv | ~(xh | pv);
  Word mh = pv & xh;
  const RowStep out{ph >> (kWordBits - 1), mh >> (kWordBits - 1)};
  ph = (ph << 1) | in.plus;
  mh = (mh << 1) | in.minus;
  pv = mh | ~(xv | ph);
  mv = ph & xv;
  return out;
}

// Adds a row step to a distance.
uint32_t Moved(uint32_t value, RowStep step) {
  return value + static_cast<uint32_t>(step.plus) - static_cast<uint32_t>(step.minus);
}

// The bits set in word, without the instruction the processor may lack.
int CountBits(Word word) {
  word -= (word >> 1) & 0x5555555555555555u;
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((word * 0x0101010101010101u) >> 56);
}

// Which positions of a text hold each symbol, one bit a position: word q
// of a symbol's row holds positions 64q to 64q + 63.
class SymbolPositions {
 public:
  explicit SymbolPositions(std::span<const CopySymbol> text)
      : m_words((text.size() + kWordBits - 1) / kWordBits) {
    m_rowOf.fill(0);  // row 0 stays empty: the symbols the text lacks
    size_t rows = 1;
    for (const CopySymbol symbol : text) {
      if (m_rowOf[symbol] == 0) m_rowOf[symbol] = static_cast<uint16_t>(rows++);
    }
    m_bits.assign(rows * m_words, 0);
    for (size_t j = 0; j < text.size(); ++j) {
      m_bits[m_rowOf[text[j]] * m_words + j / kWordBits] |= Word{1} << (j % kWordBits);
    }
  }

  const Word* Of(CopySymbol symbol) const { return m_bits.data() + m_rowOf[symbol] * m_words; }

 private:
  size_t m_words;  // a row's
  std::array<uint16_t, 256> m_rowOf;
  std::vector<Word> m_bits;
};

// One rectangle of the table: a's symbols [aBegin, aEnd) against b's
// [bBegin, bEnd).
struct Piece {
  size_t aBegin, aEnd, bBegin, bEnd;
  size_t ALength() const { return aEnd - aBegin; }
  size_t BLength() const { return bEnd - bBegin; }
};

// Ukkonen's cut-off: an alignment of a piece of n by m that costs at most
// band keeps to the cells (i, j) with |j - i| <= band (what it cost so far)
// and |(m - j) - (n - i)| <= band (what it still costs). band >= |n - m|.
class Band {
 public:
  Band(size_t n, size_t m, uint32_t band)
      : m_m(static_cast<int64_t>(m)),
        m_low(static_cast<int64_t>(band) - std::max<int64_t>(0, m_m - static_cast<int64_t>(n))),
        m_high(static_cast<int64_t>(band) + std::min<int64_t>(0, m_m - static_cast<int64_t>(n))) {}

  // The first and the last row of column i within the band.
  size_t First(size_t i) const {
    return static_cast<size_t>(std::max<int64_t>(0, static_cast<int64_t>(i) - m_low));
  }
  size_t Last(size_t i) const { return static_cast<size_t>(std::min(m_m, static_cast<int64_t>(i) + m_high)); }
  // The most rows a column holds.
  size_t Width() const { return static_cast<size_t>(std::min(m_m, m_low + m_high) + 1); }

 private:
  int64_t m_m;
  int64_t m_low;   // how far above the diagonal i = j the band reaches
  int64_t m_high;  // how far below it
};

// The steps of an optimal alignment of a with b, walking back from the end
// over distances at(i, j) that are exact on the optimal paths and no lower
// than the truth elsewhere: a substitution or a match first, then a miss,
// then an extra. Appended to steps in order.
template <typename Distances>
void TraceBack(std::span<const CopySymbol> a, std::span<const CopySymbol> b, const Distances& at,
               std::vector<EditStep>& steps) {
  const size_t start = steps.size();
  size_t i = a.size();
  size_t j = b.size();
  while (i > 0 || j > 0) {
    const uint32_t here = at(i, j);
    const uint32_t cost = i > 0 && j > 0 && a[i - 1] == b[j - 1] ? 0 : 1;
    if (i > 0 && j > 0 && here == at(i - 1, j - 1) + cost) {
      steps.push_back(cost == 0 ? EditStep::kMatch : EditStep::kSubstitute);
      --i;
      --j;
    } else if (i > 0 && here == at(i - 1, j) + 1) {
      steps.push_back(EditStep::kMiss);
      --i;
    } else {
      steps.push_back(EditStep::kExtra);
      --j;
    }
  }
  std::reverse(steps.begin() + static_cast<std::ptrdiff_t>(start), steps.end());
}

// Each column's blocks as Myers' step left them, for a piece small enough
// to keep them all, so that its path is read back from them.
class KeptColumns {
 public:
  // Blocks [firstBlock, endBlock) of a column, and the distance at the row
  // above the first.
  void Keep(size_t firstBlock, size_t endBlock, const std::vector<Word>& pv, const std::vector<Word>& mv,
            const std::vector<uint32_t>& bottom, uint32_t aboveFirst) {
    const auto from = static_cast<std::ptrdiff_t>(firstBlock);
    const auto to = static_cast<std::ptrdiff_t>(endBlock);
    m_firstBlock.push_back(firstBlock);
    m_aboveFirst.push_back(aboveFirst);
    m_start.push_back(m_pv.size());
    m_pv.insert(m_pv.end(), pv.begin() + from, pv.begin() + to);
    m_mv.insert(m_mv.end(), mv.begin() + from, mv.begin() + to);
    m_bottom.insert(m_bottom.end(), bottom.begin() + from, bottom.begin() + to);
  }

  // The distance at row j of column i; kOutsideBand beyond the blocks kept.
  uint32_t operator()(size_t i, size_t j) const {
    if (j == 0) return static_cast<uint32_t>(i);
    const size_t q = (j - 1) / kWordBits;
    if (i >= m_start.size() || q < m_firstBlock[i]) return kOutsideBand;
    const size_t at = m_start[i] + q - m_firstBlock[i];
    if (at >= (i + 1 < m_start.size() ? m_start[i + 1] : m_pv.size())) return kOutsideBand;
    const uint32_t t = (j - 1) % kWordBits;
    const Word mask = t == kWordBits - 1 ? ~Word{0} : (Word{2} << t) - 1;
    const uint32_t above = at == m_start[i] ? m_aboveFirst[i] : m_bottom[at - 1];
    return above + static_cast<uint32_t>(CountBits(m_pv[at] & mask)) -
           static_cast<uint32_t>(CountBits(m_mv[at] & mask));
  }

 private:
  std::vector<size_t> m_firstBlock;    // of each column
  std::vector<uint32_t> m_aboveFirst;  // the distance above each column's first block
  std::vector<size_t> m_start;         // where each column's blocks begin
  std::vector<Word> m_pv;
  std::vector<Word> m_mv;
  std::vector<uint32_t> m_bottom;
};

// Myers' columns over the blocks of the band that an alignment within it
// can still reach: block q holds rows 64q + 1 to 64q + 64 of a column (row 0
// is the column's own number). A block entering at the band's bottom
// starts as if each of its rows cost one more than the row above it, and
// the row above the top block is taken to cost one more than in the column
// before. Both are at least what those cells truly cost, so every cell
// comes out no lower than its true distance, and the cells of any
// alignment within the band come out exact. A block is left once none of
// its cells can be on such an alignment: its distance so far and the least
// the rest can cost (how far the cell is from the diagonal that ends at the
// piece's last cell) add up to more than the band.
class BandedColumns {
 public:
  // Each column reached is handed to kept, when given.
  BandedColumns(std::span<const CopySymbol> a, std::span<const CopySymbol> b, uint32_t band,
                KeptColumns* kept = nullptr)
      : m_a(a),
        m_positions(b),
        m_rows(b.size()),
        m_limit(band),
        m_band(a.size(), b.size(), band),
        m_pv((b.size() + kWordBits - 1) / kWordBits),
        m_mv(m_pv.size()),
        m_bottom(m_pv.size()),
        m_kept(kept) {
    AddBlocksTo(BlocksEnd(0));  // column 0: row j costs j
    if (m_kept) m_kept->Keep(m_begin, m_end, m_pv, m_mv, m_bottom, m_aboveFirst);
  }

  bool OutOfReach() const { return m_outOfReach; }

  const Band& GetBand() const { return m_band; }

  // Steps through a's symbols up to column.
  void AdvanceTo(size_t column) {
    while (m_column < column && !m_outOfReach) {
      Step();
      if (m_kept) m_kept->Keep(m_begin, m_end, m_pv, m_mv, m_bottom, m_aboveFirst);
    }
    m_column = column;
  }

  // The distances of the current column's rows within the band, from its
  // first row on; kOutsideBand where no alignment within the band passes.
  std::vector<uint32_t> Rows() const {
    const size_t first = m_band.First(m_column);
    std::vector<uint32_t> rows(m_band.Last(m_column) - first + 1, kOutsideBand);
    if (m_outOfReach) return rows;
    if (first == 0) rows[0] = static_cast<uint32_t>(m_column);
    for (size_t q = m_begin; q < m_end; ++q) {
      uint32_t value = Above(q);
      for (size_t t = 0, row = q * kWordBits + 1; t < kWordBits && row <= m_band.Last(m_column); ++t, ++row) {
        value += static_cast<uint32_t>((m_pv[q] >> t) & 1) - static_cast<uint32_t>((m_mv[q] >> t) & 1);
        if (row >= first) rows[row - first] = value;
      }
    }
    return rows;
  }

 private:
  size_t BlocksBegin(size_t column) const {
    const size_t first = m_band.First(column);
    return first == 0 ? 0 : (first - 1) / kWordBits;
  }
  size_t BlocksEnd(size_t column) const { return (m_band.Last(column) + kWordBits - 1) / kWordBits; }

  // The distance at the row above block q, which is the last row of the
  // block before, but for the first block.
  uint32_t Above(size_t q) const { return q == m_begin ? m_aboveFirst : m_bottom[q - 1]; }

  // Leaves the blocks before first.
  void BeginAt(size_t first) {
    if (first <= m_begin) return;
    m_aboveFirst = m_bottom[first - 1];
    m_begin = first;
  }

  // Blocks entering at the band's bottom, in the current column.
  void AddBlocksTo(size_t end) {
    for (; m_end < end; ++m_end) {
      const uint32_t above = m_end == 0 ? static_cast<uint32_t>(m_column) : m_bottom[m_end - 1];
      m_pv[m_end] = ~Word{0};
      m_mv[m_end] = 0;
      m_bottom[m_end] = above + kWordBits;
    }
  }

  // The least that a cell of block q in the current column costs together
  // with the least that must follow it. Down the block the distance changes
  // by at most 1 a row and the distance from the last diagonal by exactly 1,
  // so the sum is least at that diagonal's row or the next one.
  uint64_t LeastTotal(size_t q) const {
    const int64_t first = static_cast<int64_t>(q * kWordBits + 1);
    const int64_t last = std::min<int64_t>(first + kWordBits - 1, static_cast<int64_t>(m_rows));
    const int64_t diagonal =
        static_cast<int64_t>(m_column) + static_cast<int64_t>(m_rows) - static_cast<int64_t>(m_a.size());
    auto totalAt = [&](int64_t row) {
      const int64_t value = DistanceAt(q, static_cast<uint32_t>(row - first));
      return static_cast<uint64_t>(value + (row > diagonal ? row - diagonal : diagonal - row));
    };
    return std::min(totalAt(std::clamp(diagonal, first, last)),
                    totalAt(std::clamp(diagonal + 1, first, last)));
  }

  // The distance at row t of block q: the distance above the block and the
  // differences down to row t. Counted in software, as the processor the
  // build is for may have no bit-count instruction; only the block that
  // the last diagonal crosses needs it.
  int64_t DistanceAt(size_t q, uint32_t t) const {
    if (t == kWordBits - 1) return m_bottom[q];
    if (t == 0)
      return int64_t{Above(q)} + static_cast<int64_t>(m_pv[q] & 1) - static_cast<int64_t>(m_mv[q] & 1);
    const Word mask = (Word{2} << t) - 1;
    return int64_t{Above(q)} + CountBits(m_pv[q] & mask) - CountBits(m_mv[q] & mask);
  }

  bool InReach(size_t q) const { return LeastTotal(q) <= m_limit; }

  // Row 0 costs the column's number, and what follows it at least the
  // difference between the lengths still to come.
  bool RowZeroInReach() const {
    const size_t rest = m_a.size() - m_column;
    const size_t leastToCome = m_rows > rest ? m_rows - rest : rest - m_rows;
    return m_begin == 0 && m_column + leastToCome <= m_limit;
  }

  void Step() {
    const size_t next = m_column + 1;
    const size_t staticEnd = BlocksEnd(next);
    BeginAt(BlocksBegin(next));
    // A diagonal step from the last row reaches one row further.
    AddBlocksTo(std::min(staticEnd, m_end + 1));
    // Row 0 costs one more each column, and so, as it is counted, does the
    // row above the top block.
    ++m_aboveFirst;
    m_column = next;
    if (m_end == 0) {  // nothing to align against: row 0 alone
      m_outOfReach = !RowZeroInReach();
      return;
    }
    uint32_t lastBefore = m_bottom[m_end - 1];
    const Word* eq = m_positions.Of(m_a[next - 1]);
    RowStep h = kRowStepUp;
    {
      // Locals, so that the stores are not taken to change them.
      Word* pv = m_pv.data();
      Word* mv = m_mv.data();
      uint32_t* bottom = m_bottom.data();
      for (size_t q = m_begin, end = m_end; q < end; ++q) {
        h = AdvanceBlock(pv[q], mv[q], eq[q], h);
        bottom[q] = Moved(bottom[q], h);
      }
    }
    // Extras in a row go further down the same column: while the last row
    // is within reach, so may the rows below it be.
    while (m_end < staticEnd && InReach(m_end - 1)) {
      m_pv[m_end] = ~Word{0};
      m_mv[m_end] = 0;
      m_bottom[m_end] = lastBefore + kWordBits;
      lastBefore = m_bottom[m_end];
      h = AdvanceBlock(m_pv[m_end], m_mv[m_end], eq[m_end], h);
      m_bottom[m_end] = Moved(m_bottom[m_end], h);
      ++m_end;
    }
    while (m_end - m_begin > 1 && !InReach(m_end - 1)) --m_end;
    while (m_end - m_begin > 1 && !InReach(m_begin)) BeginAt(m_begin + 1);
    // Trimmed to more than one block, both ends are within reach.
    m_outOfReach = m_end - m_begin == 1 && !InReach(m_begin) && !RowZeroInReach();
  }

  std::span<const CopySymbol> m_a;
  SymbolPositions m_positions;  // of b
  size_t m_rows;
  uint32_t m_limit;
  Band m_band;
  size_t m_column = 0;
  size_t m_begin = 0;         // the first block in use
  size_t m_end = 0;           // past the last
  bool m_outOfReach = false;  // no alignment within the band
  uint32_t m_aboveFirst = 0;  // the distance at the row above the first block
  std::vector<Word> m_pv;
  std::vector<Word> m_mv;
  std::vector<uint32_t> m_bottom;  // each block's distance at its last row
  KeptColumns* m_kept;
};

// The table of a small piece over its band, and its traceback.
class PlainTable {
 public:
  PlainTable(std::span<const CopySymbol> a, std::span<const CopySymbol> b, uint32_t band)
      : m_a(a),
        m_b(b),
        m_band(a.size(), b.size(), band),
        m_width(m_band.Width()),
        m_cells((a.size() + 1) * m_width) {
    for (size_t i = 0; i <= a.size(); ++i) {
      for (size_t j = m_band.First(i); j <= m_band.Last(i); ++j)
        m_cells[i * m_width + j - m_band.First(i)] = Cell(i, j);
    }
  }

  uint32_t Distance() const { return At(m_a.size(), m_b.size()); }

  void TraceInto(std::vector<EditStep>& steps) const {
    TraceBack(
        m_a, m_b, [this](size_t i, size_t j) { return At(i, j); }, steps);
  }

 private:
  uint32_t Cost(size_t i, size_t j) const { return m_a[i - 1] == m_b[j - 1] ? 0 : 1; }

  uint32_t At(size_t i, size_t j) const {
    if (j < m_band.First(i) || j > m_band.Last(i)) return kOutsideBand;
    return m_cells[i * m_width + j - m_band.First(i)];
  }

  uint32_t Cell(size_t i, size_t j) const {
    if (i == 0) return static_cast<uint32_t>(j);
    if (j == 0) return static_cast<uint32_t>(i);
    return std::min({At(i - 1, j - 1) + Cost(i, j), At(i - 1, j) + 1, At(i, j - 1) + 1});
  }

  std::span<const CopySymbol> m_a;
  std::span<const CopySymbol> m_b;
  Band m_band;
  size_t m_width;
  std::vector<uint32_t> m_cells;
};

// Hirschberg's halving within the band: the optimal path crosses a's
// middle column at the row where the distances from the start and to the
// end add up least, and each half then costs what its share says, which is
// its band. The rows to the end are the reversed texts' rows from their
// start.
class Aligner {
 public:
  Aligner(const CopySymbols& a, const CopySymbols& b, const AlignmentLimits& limits)
      : m_limits(limits),
        m_a(a),
        m_b(b),
        m_reversedA(a.rbegin(), a.rend()),
        m_reversedB(b.rbegin(), b.rend()) {}

  // Ukkonen's doubling: a band too narrow finds a distance beyond it (or
  // none); one that holds the distance finds it exactly.
  std::vector<EditStep> Run() {
    std::vector<EditStep> steps;
    steps.reserve(m_a.size() + m_b.size());
    const Piece whole{0, m_a.size(), 0, m_b.size()};
    uint32_t band = FirstBand(m_a.size(), m_b.size());
    while (!AlignWithin(whole, band, steps)) band = std::min(WidestBand(m_a.size(), m_b.size()), 2 * band);
    return steps;
  }

 private:
  struct Split {
    size_t row;  // of b, from the piece's first
    uint32_t before;
    uint32_t after;
  };

  bool IsSmall(const Piece& piece, uint32_t band) const {
    const uint64_t cells =
        uint64_t{piece.ALength() + 1} * Band(piece.ALength(), piece.BLength(), band).Width();
    return piece.ALength() <= 1 || cells <= m_limits.plainTableCells;
  }

  bool ColumnsFit(const Piece& piece, uint32_t band) const {
    const uint64_t blocksInColumn = Band(piece.ALength(), piece.BLength(), band).Width() / kWordBits + 2;
    return uint64_t{piece.ALength() + 1} * blocksInColumn <= m_limits.keptBlocks;
  }

  // Aligns a piece known to cost distance.
  void Align(const Piece& piece, uint32_t distance, std::vector<EditStep>& steps) {
    if (distance == 0) {  // the same symbols
      steps.insert(steps.end(), piece.ALength(), EditStep::kMatch);
    } else {
      AlignWithin(piece, distance, steps);
    }
  }

  // Appends the steps of an optimal alignment of a piece and returns true,
  // or returns false and appends nothing when the piece costs more than
  // band.
  bool AlignWithin(const Piece& piece, uint32_t band, std::vector<EditStep>& steps) {
    const auto a = std::span(m_a).subspan(piece.aBegin, piece.ALength());
    const auto b = std::span(m_b).subspan(piece.bBegin, piece.BLength());
    if (IsSmall(piece, band)) {
      const PlainTable table(a, b, band);
      if (table.Distance() > band) return false;
      table.TraceInto(steps);
      return true;
    }
    if (ColumnsFit(piece, band)) {
      KeptColumns kept;
      BandedColumns columns{a, b, band, &kept};
      columns.AdvanceTo(piece.ALength());
      if (columns.OutOfReach() || kept(a.size(), b.size()) > band) return false;
      TraceBack(a, b, kept, steps);
      return true;
    }
    const Split split = SplitAtMiddle(piece, band);
    if (split.before + split.after > band) return false;
    AlignHalves(piece, split, steps);
    return true;
  }

  void AlignHalves(const Piece& piece, const Split& split, std::vector<EditStep>& steps) {
    const size_t aMiddle = piece.aBegin + piece.ALength() / 2;
    const size_t bMiddle = piece.bBegin + split.row;
    Align({piece.aBegin, aMiddle, piece.bBegin, bMiddle}, split.before, steps);
    Align({aMiddle, piece.aEnd, bMiddle, piece.bEnd}, split.after, steps);
  }

  // Where the path crosses the piece's middle column, the first such row
  // where several rows cost the same.
  Split SplitAtMiddle(const Piece& piece, uint32_t band) const {
    const size_t n = m_a.size();
    const size_t m = m_b.size();
    const size_t bLength = piece.BLength();
    const size_t half = piece.ALength() / 2;
    BandedColumns fromStart{std::span(m_a).subspan(piece.aBegin, piece.ALength()),
                            std::span(m_b).subspan(piece.bBegin, bLength), band};
    fromStart.AdvanceTo(half);
    BandedColumns toEnd{std::span(m_reversedA).subspan(n - piece.aEnd, piece.ALength()),
                        std::span(m_reversedB).subspan(m - piece.bEnd, bLength), band};
    toEnd.AdvanceTo(piece.ALength() - half);
    const std::vector<uint32_t> before = fromStart.Rows();
    const std::vector<uint32_t> after = toEnd.Rows();
    // Row j from the start is row bLength - j from the end.
    const size_t beforeFirst = fromStart.GetBand().First(half);
    const size_t afterFirst = toEnd.GetBand().First(piece.ALength() - half);
    const size_t first = std::max(beforeFirst, bLength - (afterFirst + after.size() - 1));
    const size_t last = std::min(beforeFirst + before.size() - 1, bLength - afterFirst);
    Split best{first, kOutsideBand, kOutsideBand};
    for (size_t j = first; j <= last; ++j) {
      const uint32_t costBefore = before[j - beforeFirst];
      const uint32_t costAfter = after[bLength - j - afterFirst];
      if (costBefore + costAfter < best.before + best.after) best = {j, costBefore, costAfter};
    }
    return best;
  }

  AlignmentLimits m_limits;
  const CopySymbols& m_a;
  const CopySymbols& m_b;
  const CopySymbols m_reversedA;
  const CopySymbols m_reversedB;
};

}  // namespace

uint32_t EditDistance(const CopySymbols& sent, const CopySymbols& copied) {
  const uint32_t widest = WidestBand(sent.size(), copied.size());
  for (uint32_t band = FirstBand(sent.size(), copied.size());; band = std::min(widest, 2 * band)) {
    BandedColumns columns(sent, copied, band);
    columns.AdvanceTo(sent.size());
    const uint32_t distance = columns.Rows().back();
    if (distance <= band || band == widest) return distance;
  }
}

CopyAlignment AlignCopy(const CopySymbols& sent, const CopySymbols& copied, const AlignmentLimits& limits) {
  CopyAlignment alignment;
  alignment.steps = Aligner(sent, copied, limits).Run();
  for (const EditStep step : alignment.steps) {
    if (step != EditStep::kMatch) ++alignment.distance;
  }
  return alignment;
}
