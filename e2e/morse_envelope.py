# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads Morse back from a practice file as a listener's ear would: the
tone's envelope gives when each mark starts, and the spacing of those starts
gives the text and the timing. Only starts are used: a lossy codec smears the
edges of a mark alike at every start, so the spacing between starts keeps
the exact unit, where mark lengths would not."""

import array
import subprocess

CODES = {
    ".-": "A", "-...": "B", "-.-.": "C", "-..": "D", ".": "E", "..-.": "F", "--.": "G", "....": "H",
    "..": "I", ".---": "J", "-.-": "K", ".-..": "L", "--": "M", "-.": "N", "---": "O", ".--.": "P",
    "--.-": "Q", ".-.": "R", "...": "S", "-": "T", "..-": "U", "...-": "V", ".--": "W", "-..-": "X",
    "-.--": "Y", "--..": "Z", "-----": "0", ".----": "1", "..---": "2", "...--": "3", "....-": "4",
    ".....": "5", "-....": "6", "--...": "7", "---..": "8", "----.": "9", "-..-.": "/", "-...-": "=",
    ".-.-.": "+", "-....-": "-", ".--.-.": "@", "---...": ":", "-.--.": "(", "-.--.-": ")",
    ".-..-.": '"', "..--..": "?", ".-.-.-": ".", "--..--": ",", "...-.-": "<SK>", ".-...": "<AS>",
    "-.-.--": "!", "-.-.-.": ";", "-.-.-": "<KA>", "...---...": "<SOS>", "........": "<HH>",
}
# ".-.-." is both + and AR: a practice text's prosign reads as <AR>.
PROSIGN_CODES = dict(CODES, **{".-.-.": "<AR>", "-...-": "<BT>", "-.--.": "<KN>"})


def samples_of(path, band=None):
    """The file decoded by ffmpeg: its mono 16-bit samples and their rate.
    With band (hertz), only what passes a narrow filter around it, as a
    listener's receiver with a CW filter hears it, at 8,000 samples a
    second."""
    rate = int(subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                               "stream=sample_rate", "-of", "csv=p=0", path],
                              stdout=subprocess.PIPE, check=True).stdout.decode().split()[0])
    filters = []
    if band:
        filters = ["-af", ",".join([f"bandpass=f={band}:width_type=h:w=100"] * 4), "-ar", "8000"]
        rate = 8000
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, *filters, "-f", "s16le", "-ac", "1",
                          "-"], stdout=subprocess.PIPE, check=True).stdout
    return array.array("h", pcm), rate


def local_peaks(samples, rate, seconds=0.75):
    """For each 10 ms block, the largest magnitude within seconds of it: a
    threshold that follows a fading signal."""
    block = rate // 100
    peaks = [max(abs(s) for s in samples[i:i + block]) or 1 for i in range(0, len(samples), block)]
    reach = int(seconds * 100)
    return [max(peaks[max(0, i - reach):i + reach + 1]) for i in range(len(peaks))], block


def mark_starts(samples, rate, tone, follow=False):
    """(start, length) of each mark in seconds: a mark starts at the first
    sample over half the peak (the local peak, following a fading signal)
    after a silence of at least two periods."""
    peak = max(abs(s) for s in samples) or 1
    peaks, block = local_peaks(samples, rate) if follow else ([peak], len(samples) + 1)
    hold = int(2 * rate / tone)  # two periods: a tone's own zero crossings are no gap
    marks = []
    last_loud = -hold - 1
    start = None
    for i, s in enumerate(samples):
        threshold = peaks[i // block] // 2
        if s > threshold or -s > threshold:
            if i - last_loud > hold:
                if start is not None:
                    marks.append((start / rate, (last_loud - start) / rate))
                start = i
            last_loud = i
    if start is not None:
        marks.append((start / rate, (last_loud - start) / rate))
    return marks


def read_morse(path, tone=800, codes=PROSIGN_CODES, band=False):
    """The text (words split by spaces), the unit in seconds, and the
    spacing unit in seconds (the unit of the gaps between characters, longer
    than the unit with Farnsworth timing), and the word gaps in those units.
    With band, the file is heard through a narrow filter around the tone
    and the threshold follows the signal's level."""
    samples, rate = samples_of(path, tone if band else None)
    marks = mark_starts(samples, rate, tone, follow=band)
    lengths = sorted(length for _, length in marks)
    split = (lengths[0] + lengths[-1]) / 2  # between dits and dahs
    elements = ["-" if length > split else "." for _, length in marks]
    steps = [marks[i + 1][0] - marks[i][0] for i in range(len(marks) - 1)]
    # Within a character, a start follows the one before by the element and
    # one unit: 2 units after a dit, 4 after a dah.
    shortest = min(steps)
    inside = [(step, 2 if e == "." else 4) for step, e in zip(steps, elements) if step < shortest * 2.6]
    unit = sum(step for step, _ in inside) / sum(units for _, units in inside)
    # The gap after a character is the step less its last element.
    gaps = [step - (1 if e == "." else 3) * unit for step, e in zip(steps, elements)]
    between = [gap for gap in gaps if gap > 2 * unit]
    letter_gap = min(between)
    spacing = sum(g for g in between if g < letter_gap * 1.5) / len([g for g in between if g < letter_gap * 1.5]) / 3
    text, code, word_gaps = "", elements[0], []
    for gap, element in zip(gaps, elements[1:]):
        if gap < 2 * unit:
            code += element
            continue
        text += codes.get(code, "*")
        if gap > letter_gap * 1.5:
            text += " "
            word_gaps.append(gap / spacing)
        code = element
    text += codes.get(code, "*")
    return text, unit, spacing, word_gaps


BLOCK_SECONDS = 0.004


def band_levels(path, tone):
    """The level (RMS) of each 4 ms of the file heard through a CW filter
    40 Hz wide around the tone, averaged with its neighbours."""
    filters = ",".join([f"bandpass=f={tone}:width_type=h:w=40"] * 4)
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-af", filters, "-ar", "8000", "-f",
                          "s16le", "-ac", "1", "-"], stdout=subprocess.PIPE, check=True).stdout
    samples = array.array("h", pcm)
    block = int(8000 * BLOCK_SECONDS)
    raw = [(sum(x * x for x in samples[i:i + block]) / block) ** 0.5 for i in range(0, len(samples) - block, block)]
    return [sum(raw[max(0, i - 1):i + 2]) / len(raw[max(0, i - 1):i + 2]) for i in range(len(raw))]


def percentile_levels(levels, reach):
    """A first guess at the mark and the gap level around each block: the
    80th and 20th percentiles within reach blocks either way."""
    tops, floors = [], []
    for i in range(0, len(levels), 10):
        window = sorted(levels[max(0, i - reach):i + reach])
        tops += [window[int(len(window) * 0.8)]] * 10
        floors += [window[int(len(window) * 0.2)]] * 10
    return tops[:len(levels)], floors[:len(levels)]


def run_levels(levels, runs, reach):
    """The mark and the gap level around each block from a segmentation: the
    mean level of the marked blocks within reach either way, and of the
    others. A fading signal's marks are followed; the noise is not taken for
    them."""
    marked = [is_mark for is_mark, n in runs for _ in range(n)]
    mark_sum, mark_count, gap_sum = [0.0], [0], [0.0]
    for level, is_mark in zip(levels, marked):
        mark_sum.append(mark_sum[-1] + (level if is_mark else 0))
        mark_count.append(mark_count[-1] + is_mark)
        gap_sum.append(gap_sum[-1] + (0 if is_mark else level))
    tops, floors = [], []
    for i in range(len(levels)):
        a, b = max(0, i - reach), min(len(levels), i + reach)
        marks = mark_count[b] - mark_count[a]
        tops.append((mark_sum[b] - mark_sum[a]) / marks if marks else 0.0)
        floors.append((gap_sum[b] - gap_sum[a]) / (b - a - marks) if b - a > marks else 0.0)
    return tops, floors


def segment(levels, tops, floors, shortest_mark, shortest_gap):
    """The marks and gaps, as (is_mark, blocks) runs, that fit the levels
    best where no mark is shorter than shortest_mark blocks and no gap
    shorter than shortest_gap: each block costs its squared distance from
    the local mark or gap level, and a Viterbi search over (mark or gap,
    blocks so far up to the longer minimum) finds the cheapest runs. A
    threshold splits a dah wherever noise dips it for a moment; a run as
    long as an element weighs all of its blocks together, as an ear does."""
    shortest = [max(1, int(shortest_gap)), max(1, int(shortest_mark))]
    cap = max(shortest)
    infinity = float("inf")
    cost = [[infinity] * (cap + 1) for _ in range(2)]
    cost[0][cap] = 0.0
    back = []
    for level, top, floor in zip(levels, tops, floors):
        scale = max(top - floor, 1.0)
        block_cost = [((level - floor) / scale) ** 2, ((level - top) / scale) ** 2]
        new = [[infinity] * (cap + 1) for _ in range(2)]
        came = [[None] * (cap + 1) for _ in range(2)]
        for state in (0, 1):
            for length in range(1, cap + 1):
                if cost[state][length] < infinity:
                    longer = min(length + 1, cap)
                    value = cost[state][length] + block_cost[state]
                    if value < new[state][longer]:
                        new[state][longer], came[state][longer] = value, (state, length)
            other = 1 - state
            for length in range(shortest[other], cap + 1):
                value = cost[other][length] + block_cost[state]
                if value < new[state][1]:
                    new[state][1], came[state][1] = value, (other, length)
        cost = new
        back.append(came)
    state = (0 if cost[0][cap] <= cost[1][cap] else 1, cap)
    states = []
    for came in reversed(back):
        states.append(state[0])
        state = came[state[0]][state[1]]
    runs = []
    for is_mark in reversed(states):
        if runs and runs[-1][0] == is_mark:
            runs[-1][1] += 1
        else:
            runs.append([is_mark, 1])
    return [(bool(is_mark), n) for is_mark, n in runs]


def unit_of(runs):
    """The unit in blocks: the marks split into dits and dahs (two means,
    refined), a dah counted as three units."""
    marks = sorted(n for is_mark, n in runs if is_mark)
    dit, dah = marks[0], marks[-1]
    for _ in range(20):
        dits = [n for n in marks if n <= (dit + dah) / 2]
        dahs = [n for n in marks if n > (dit + dah) / 2]
        dit = sum(dits) / len(dits)
        dah = sum(dahs) / len(dahs) if dahs else 3 * dit
    return (sum(dits) + sum(dahs)) / (len(dits) + 3 * len(dahs))


def read_text_through_band(path, tone, codes=PROSIGN_CODES):
    """The text of a file made under band conditions, as an operator copies
    it: through a narrow filter around the tone, marks and gaps found as
    whole elements (segment) against levels that follow the fading, then
    told apart by their lengths in units. A mark or a gap inside a character
    lasts at least 0.7 unit even from an uneven hand."""
    levels = band_levels(path, tone)
    reach = int(0.5 / BLOCK_SECONDS)
    # The noise alone (the lead-in) is no signal to follow: a mark is never
    # taken below a quarter of the loudest level, some 12 dB down.
    loudest = sorted(levels)[int(len(levels) * 0.95)]
    tops, floors = percentile_levels(levels, reach)
    tops = [max(top, loudest / 4) for top in tops]
    runs = segment(levels, tops, floors, 1, 1)
    unit = unit_of([run for run in runs if run[1] >= 3])
    runs = segment(levels, tops, floors, 0.6 * unit, 0.6 * unit)
    tops, floors = run_levels(levels, runs, reach)
    tops = [max(top, loudest / 4) for top in tops]
    unit = unit_of(runs)
    runs = segment(levels, tops, floors, 0.7 * unit, 0.7 * unit)
    unit = unit_of(runs)
    text, code = "", ""
    for is_mark, n in runs:
        if is_mark:
            code += "-" if n > 2 * unit else "."
        elif code and n > 2 * unit:
            text += codes.get(code, "*")
            code = ""
            if n > 5 * unit:
                text += " "
    text += codes.get(code, "*") if code else ""
    return text.strip()
