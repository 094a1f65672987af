#include "music/arrangement.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "music/show_timing.h"

namespace {

// The cues the tempo map puts on beats, in scene time: where the sections start, and the
// flash in the middle of the drop.
const double anchorScenes[] = {8, 21, 39.18, 60, 75.25, 88, 106, 113.1, 122, 133, 145, 175, 181, 215, 230};

// The beat (with its fraction) at a show time.
double beatAt(double showTime) {
    const std::vector<double>& beats = tempoMap();
    const size_t i = size_t(std::clamp<std::ptrdiff_t>(
        std::upper_bound(beats.begin(), beats.end(), showTime) - beats.begin() - 1, 0, std::ptrdiff_t(beats.size()) - 2));
    return double(i) + (showTime - beats[i]) / (beats[i + 1] - beats[i]);
}

double beatAtScene(double sceneTime) { return std::round(beatAt(showTimeAtScene(sceneTime))); }

// Chords as MIDI notes, four bars to a progression, one chord per bar.
using Chord = std::vector<int>;
// Chords need at least four notes, the lowest first: composeTracks takes note 0 as the bass root,
// and its arpeggio reads up to index 3.
const std::vector<Chord> dreamProgression = {{50, 53, 57, 64}, {46, 50, 53, 57}, {43, 46, 50, 57}, {45, 50, 52, 55}};
const std::vector<Chord> grooveProgression = {{50, 53, 57, 60}, {46, 50, 53, 57}, {41, 45, 48, 52}, {48, 52, 55, 62}};
const std::vector<Chord> sunProgression = {{46, 50, 53, 57}, {48, 52, 55, 57}, {50, 53, 57, 60}, {45, 48, 52, 55}};
const std::vector<Chord> finaleProgression = {{43, 46, 50, 53}, {46, 50, 53, 57}, {50, 53, 57, 60}, {48, 52, 55, 62}};

// Beats count from the start of the phrase. Notes must be listed by rising beat, as composeTracks
// stops at the first one past the section's end.
struct MelodyNote {
    double beat, length;
    int pitch;
};

// Eight-bar phrases in D minor.
const std::vector<MelodyNote> faceMelody = {
    {0, 2, 69}, {2, 1, 67}, {3, 1, 65}, {4, 1.5, 64}, {5.5, 0.5, 65}, {6, 2, 62}, {8, 1, 65}, {9, 1, 67},
    {10, 1, 69}, {11, 1, 72}, {12, 3, 70}, {15, 1, 69}, {16, 2, 69}, {18, 1, 67}, {19, 1, 65}, {20, 1, 64},
    {21, 1, 65}, {22, 2, 67}, {24, 1, 69}, {25, 1, 70}, {26, 1, 72}, {27, 1, 74}, {28, 4, 69}};
const std::vector<MelodyNote> grooveMelody = {
    {0, 0.5, 74}, {0.5, 0.5, 72}, {1, 1, 69}, {2, 0.5, 65}, {2.5, 0.5, 67}, {3, 1, 69}, {4, 0.5, 70},
    {4.5, 0.5, 69}, {5, 1, 67}, {6, 2, 65}, {8, 0.5, 72}, {8.5, 0.5, 70}, {9, 1, 69}, {10, 0.5, 67},
    {10.5, 0.5, 65}, {11, 1, 64}, {12, 1.5, 67}, {13.5, 0.5, 65}, {14, 2, 64}, {16, 0.5, 74}, {16.5, 0.5, 72},
    {17, 1, 69}, {18, 0.5, 72}, {18.5, 0.5, 74}, {19, 1, 76}, {20, 2, 77}, {22, 1, 76}, {23, 1, 74},
    {24, 1, 72}, {25, 1, 70}, {26, 1, 69}, {27, 1, 67}, {28, 4, 69}};
// Sections that point here also get a second voice. composeTracks compares the address, so a copy
// of this table would not trigger it.
const std::vector<MelodyNote> sunMelody = {
    {0, 3, 74}, {3, 1, 72}, {4, 2, 70}, {6, 2, 69}, {8, 3, 72}, {11, 1, 74}, {12, 4, 76}, {16, 2, 77},
    {18, 1, 76}, {19, 1, 74}, {20, 2, 72}, {22, 2, 69}, {24, 2, 70}, {26, 2, 72}, {28, 4, 74}};
const std::vector<MelodyNote> outroMelody = {
    {0, 4, 69}, {4, 2, 67}, {6, 2, 65}, {8, 4, 64}, {12, 4, 62}};

// The note a diatonic third below in D minor (D E F G A Bb C), for a second voice.
int thirdBelow(int pitch) {
    static const int scale[7] = {2, 4, 5, 7, 9, 10, 0};   // pitch classes
    // Tries three semitones, then four, and takes the first that lies in the scale. From 72 it
    // gets 69 at once; from 74 it rejects 71, a B, and returns 70. Each of the seven scale notes
    // finds its third this way.
    for (int down = 3; down <= 4; ++down) {
        const int candidate = pitch - down;
        for (const int pc : scale)
            if ((candidate % 12 + 12) % 12 == pc) return candidate;
    }
    return pitch - 3;
}

// The progression starts over when it runs out: beat 6.25 is in bar 1 and gets the second chord,
// beat 17.5 is in bar 4 and wraps to the first. The beat must not be negative, nor the progression
// empty.
const Chord& chordAt(const std::vector<Chord>& progression, double beatInSection) {
    return progression[size_t(std::floor(beatInSection / 4)) % progression.size()];
}

// What each section plays: which progression, and how much of each layer.
struct Texture {
    const std::vector<Chord>* chords;
    double padLevel, padBrightness;
    bool kick, snare, hats16, openHats, stabs, bassLine, arp;
    double sparkle;      // level of the high partials struck on the beat, which move the slices
    const std::vector<MelodyNote>* melody;
};

}  // namespace

const std::vector<double>& tempoMap() {
    static const std::vector<double> beats = [] {
        std::vector<double> at;
        // Before the first cue: whole beats at the nominal tempo, back to the start.
        const double first = showTimeAtScene(anchorScenes[0]);
        for (int i = int(std::floor(first / nominalBeat)); i > 0; --i) at.push_back(first - i * nominalBeat);
        for (size_t k = 0; k + 1 < std::size(anchorScenes); ++k) {
            const double from = showTimeAtScene(anchorScenes[k]), to = showTimeAtScene(anchorScenes[k + 1]);
            const int count = std::max(1, int(std::lround((to - from) / nominalBeat)));
            for (int i = 0; i < count; ++i) at.push_back(from + (to - from) * i / count);
        }
        // After the last cue: its segment's tempo, past the end of the track.
        const double last = showTimeAtScene(anchorScenes[std::size(anchorScenes) - 1]);
        const double step = last - at.back();
        for (int i = 0; last + (i - 1) * step <= trackSeconds; ++i) at.push_back(last + i * step);
        return at;
    }();
    return beats;
}

double beatTime(double beat) {
    const std::vector<double>& beats = tempoMap();
    const size_t i = size_t(std::clamp(std::floor(beat), 0.0, double(beats.size() - 2)));
    return beats[i] + (beat - double(i)) * (beats[i + 1] - beats[i]);
}

double beatSpan(double beat, double beats) { return beatTime(beat + beats) - beatTime(beat); }

std::vector<Section> arrangeSections() {
    return {
        {"intro", 0, beatAtScene(8)},
        {"titles", beatAtScene(8), beatAtScene(21)},
        {"faces", beatAtScene(21), beatAtScene(39.18)},
        {"drift", beatAtScene(39.18), beatAtScene(60)},
        {"reveal", beatAtScene(60), beatAtScene(75.25)},
        {"cue1", beatAtScene(75.25), beatAtScene(88)},
        {"cue2", beatAtScene(88), beatAtScene(106)},
        {"cue3", beatAtScene(106), beatAtScene(122)},
        {"cue4", beatAtScene(122), beatAtScene(133)},
        {"cue5", beatAtScene(133), beatAtScene(145)},
        {"sun", beatAtScene(145), beatAtScene(175)},
        {"fade", beatAtScene(175), beatAtScene(181)},
        {"finale", beatAtScene(181), beatAtScene(215)},
        {"outro", beatAtScene(215), beatAtScene(230)},
        {"end", beatAtScene(230), beatAt(trackSeconds)},
    };
}

std::vector<Track> composeTracks() {
    const std::vector<Section> sections = arrangeSections();
    const std::map<std::string, Texture> textures = {
        //            chords               pad   bright kick   snare  hats16 openH  stabs  bass   arp    spark  melody
        {"intro", {&dreamProgression, 0.9, 0.15, false, false, false, false, false, false, false, 0.0, nullptr}},
        {"titles", {&dreamProgression, 0.8, 0.3, false, false, false, false, false, true, true, 0.095, nullptr}},
        {"faces", {&dreamProgression, 0.7, 0.35, true, false, false, false, false, true, false, 0.06, &faceMelody}},
        {"drift", {&dreamProgression, 0.7, 0.4, true, true, false, false, false, true, true, 0.07, &faceMelody}},
        {"reveal", {&grooveProgression, 0.6, 0.5, true, true, true, false, false, true, true, 0.12, nullptr}},
        {"cue1", {&grooveProgression, 0.55, 0.65, true, true, true, true, true, true, false, 0.15, &grooveMelody}},
        {"cue2", {&dreamProgression, 0.7, 0.7, false, false, true, false, false, false, true, 0.14, nullptr}},
        {"cue3", {&grooveProgression, 0.55, 0.75, true, true, true, true, true, true, true, 0.18, &grooveMelody}},
        {"cue4", {&finaleProgression, 0.55, 0.7, true, true, true, true, true, true, false, 0.18, &sunMelody}},
        {"cue5", {&dreamProgression, 0.8, 0.45, true, false, false, false, false, true, true, 0.07, &faceMelody}},
        {"sun", {&sunProgression, 0.65, 0.8, true, true, true, true, true, true, true, 0.2, &sunMelody}},
        {"fade", {&sunProgression, 0.8, 0.25, false, false, false, false, false, false, false, 0.06, nullptr}},
        {"finale", {&finaleProgression, 0.6, 0.85, true, true, true, true, true, true, true, 0.2, &grooveMelody}},
        {"outro", {&dreamProgression, 0.8, 0.3, false, false, false, false, false, true, false, 0.05, &outroMelody}},
        {"end", {&dreamProgression, 0.0, 0.2, false, false, false, false, false, false, false, 0.0, nullptr}},
    };

    Track kicks{"kick", kick, {}, 0.75, 0.05};
    Track hits{"bass hits", bassHit, {}, 0.85, 0.1};
    Track snares{"snare", snare, {}, 0.45, 0.25};
    Track hats{"closed hats", closedHat, {}, 1.3, 0.1};
    Track opens{"open hats", openHat, {}, 0.6, 0.15};
    Track crashes{"crash", crash, {}, 0.35, 0.3};
    Track impacts{"impacts", impact, {}, 0.8, 0.35};
    Track bass{"bass", subBass, {}, 0.5, 0.0};
    Track pads{"pads", pad, {}, 0.55, 0.6};
    Track plucks{"arp", pluck, {}, 0.3, 0.35, 0.35};
    Track leads{"lead", lead, {}, 0.5, 0.35, 0.3};
    Track bells{"bells", bell, {}, 0.4, 0.6, 0.4};
    Track risers{"risers", riser, {}, 0.4, 0.4};
    Track sparks{"sparkle", sparkle, {}, 1.0, 0.0};
    Track pulses{"pulse", pulse, {}, 3.15, 0.15};

    // The beat before every cue is a breath: the drums, the arpeggio and the sparkle leave it
    // empty, so that the cue's crash lands out of a moment of calm and is the strongest
    // onset around it.
    std::vector<double> cueBeats;
    for (const double scene : anchorScenes) cueBeats.push_back(beatAtScene(scene));
    auto breathBefore = [&](double beat) {
        return std::find(cueBeats.begin(), cueBeats.end(), std::floor(beat) + 1) != cueBeats.end();
    };

    for (size_t index = 0; index < sections.size(); ++index) {
        const Section& s = sections[index];
        const Texture& tx = textures.at(s.name);
        const Texture* next = index + 1 < sections.size() ? &textures.at(sections[index + 1].name) : nullptr;
        const double length = s.endBeat - s.startBeat;
        // Where the sparkle is quiet the slices should stay calmer.
        const bool calm = tx.sparkle < 0.1;
        // The kick's knock around 300 Hz flashes the glow on every beat: hard in the bright
        // sections, half as hard where the glow should stay calmer.
        const double knock = calm ? 1.3 : 2.6;
        // The knock pulls the limiter down on the beat, so the sparkle is struck harder where
        // the kick plays, and hardest in the calm sections, where it dies fastest.
        const double sparkleGain = calm ? 3.0 : tx.kick ? 1.5 : 1.2;
        // Sections without a kick that the glow should still follow: a mallet on the tonic,
        // under 300 Hz, struck on every beat.
        const bool pulsed = std::string(s.name) == "titles" || std::string(s.name) == "fade" || std::string(s.name) == "outro";

        // Pads: one chord per bar, held a little into the next; the filter opens over the section.
        if (tx.padLevel > 0)
            for (double b = 0; b < length; b += 4) {
                const double opening = tx.padBrightness * (0.8 + 0.4 * b / length);
                for (const int note : chordAt(*tx.chords, b))
                    pads.notes.push_back({beatTime(s.startBeat + b), beatSpan(s.startBeat + b, std::min(4.0, length - b)) + 0.2,
                                          double(note + 12), tx.padLevel, 0, opening});
            }

        for (double b = 0; b < length; b += 0.25) {
            const double t = beatTime(s.startBeat + b);
            const double inBar = std::fmod(b, 4.0);
            const bool onBeat = std::fmod(b, 1.0) == 0;
            const int root = chordAt(*tx.chords, b)[0];
            const bool lastBar = b >= length - 4;
            // How far into the section: every section grows in its second half.
            const bool late = b >= length / 2;
            if (breathBefore(s.startBeat + b)) continue;

            // Sections without a groove still open with a kick under the cue's crash. The knock
            // leaves the last bar before a section without a kick, so the groove thins into it.
            const bool thinning = lastBar && next != nullptr && !next->kick;
            if ((tx.kick && onBeat) || (b == 0 && s.startBeat > 0)) kicks.notes.push_back({t, 0.5, 36, 1.0, 0, thinning ? 0.0 : knock});
            if (pulsed && onBeat) pulses.notes.push_back({t, 0.03, 62, inBar == 0 ? 1.0 : 0.8, 0, 1});
            if (tx.snare && onBeat && (inBar == 1 || inBar == 3)) snares.notes.push_back({t, 0.3, 38, 1.0, 0.05, 1.0});
            if (tx.snare && late && !calm && inBar == 3.75) snares.notes.push_back({t, 0.1, 38, 0.3, 0.1, 0.6});
            if (tx.hats16) {
                // Eighths on the off-beat first, then sixteenths once the section is under way.
                const bool offEighth = std::fmod(b, 1.0) == 0.5;
                if (offEighth || b >= 8) hats.notes.push_back({t, 0.05, 80, offEighth ? 0.28 : 0.14, 0.3, 1});
            } else if ((std::string(s.name) == "faces" || std::string(s.name) == "drift") && std::fmod(b, 1.0) == 0.5) {
                hats.notes.push_back({t, 0.05, 80, 0.3, 0.25, 1});
            }
            if (tx.openHats && std::fmod(b, 1.0) == 0.5 && (inBar == 1.5 || inBar == 3.5)) opens.notes.push_back({t, 0.3, 80, 0.25, -0.3});
            // Bass hits on the one and on three, then on the one, three and four: the glow
            // flashes on them, so they stay on the beat.
            if (tx.stabs && (inBar == 0 || inBar == 2 || (late && inBar == 3)))
                hits.notes.push_back({t, 0.4, double(root - 12), 1.0, 0, 1.0});
            if (tx.bassLine) {
                if (!tx.kick && inBar == 0) bass.notes.push_back({t, beatSpan(s.startBeat + b, 4) - 0.05, double(root - 12), 0.9, 0, 0.3});
                else if (tx.kick && std::fmod(b, 1.0) == 0.5) bass.notes.push_back({t, 0.22, double(root - 12 + (inBar == 3.5 ? 12 : 0)), 1.0, 0, 0.5});
            }
            if (tx.arp) {
                const Chord& chord = chordAt(*tx.chords, b);
                const int step = int(std::round(b * 4)) % 8;
                const int order[8] = {0, 1, 2, 3, 2, 1, 3, 2};
                // The arpeggio climbs an octave for the second half.
                const int octave = (step >= 4 ? 24 : 12) + (late ? 12 : 0);
                plucks.notes.push_back({t, 0.2, double(chord[size_t(order[step])] + octave), 0.7 + 0.3 * (step == 0),
                                        (step % 2 ? 0.5 : -0.5), tx.padBrightness});
            }
            // The sparkle is struck on the beat, loudest on the one, its register walking up
            // through the bar; in the bright sections' second halves the "and" answers softly.
            // From 5 kHz up it both shifts and narrows the slices; where they stay calmer it is
            // struck alone and dies within 50 ms.
            if (tx.sparkle > 0 && (onBeat || (late && !calm && std::fmod(b, 1.0) == 0.5))) {
                const int beatInBar = int(inBar);
                const double level = tx.sparkle * (inBar == 0 ? 1.0 : onBeat ? 0.7 : 0.3) * sparkleGain;
                const double register_ = 112 + 3 * beatInBar + (late ? 4 : 0) + (onBeat ? 0 : 7);
                // It rings for 100 ms in the bright sections: the slices, which follow its level to
                // the power of about three, then stay out for two or three frames.
                sparks.notes.push_back({t, calm ? 0.05 : 0.1, register_, level, beatInBar % 2 ? 0.3 : -0.3, 1});
            }
            // A fill on the last beat of every eighth bar keeps long grooves moving.
            if (tx.snare && std::fmod(b, 32.0) >= 31 && !lastBar)
                snares.notes.push_back({t, 0.1, 38, 0.35 + 0.4 * (std::fmod(b, 1.0) / 0.75), 0.15, 0.8});
            // Snare roll into the next section.
            if ((std::string(s.name) == "reveal" || std::string(s.name) == "cue2") && lastBar) {
                const double fill = (b - (length - 4)) / 4;
                snares.notes.push_back({t, 0.1, 38, 0.3 + 0.6 * fill, -0.1, 0.6});
            }
        }

        if (tx.melody) {
            const double phrase = 32;
            for (double base = 0; base < length; base += phrase)
                for (const MelodyNote& m : *tx.melody) {
                    if (base + m.beat >= length) break;
                    const double at = s.startBeat + base + m.beat;
                    const double held = beatSpan(at, std::min(m.length, length - base - m.beat));
                    leads.notes.push_back({beatTime(at), held * 0.92, double(m.pitch), 0.9, 0.1, tx.padBrightness});
                    // The big sections sing in two voices, and the others take the second voice
                    // for their second half.
                    if (tx.melody == &sunMelody || s.name == std::string("finale") || base + m.beat >= length / 2)
                        leads.notes.push_back({beatTime(at), held * 0.92, double(thirdBelow(m.pitch)), 0.55, -0.35,
                                               tx.padBrightness * 0.8});
                }
        }
    }

    // Bells open and close the piece.
    const int bellNotes[] = {81, 77, 76, 74, 72, 74, 69, 76};
    auto sectionNamed = [&](const char* name) -> const Section& {
        for (const Section& section : sections)
            if (std::string(section.name) == name) return section;
        return sections.back();
    };
    const Section& intro = sectionNamed("intro");
    for (int i = 0; i * 3 + 4 < intro.endBeat - intro.startBeat; ++i)
        bells.notes.push_back({beatTime(4 + i * 3.0), 0.5, double(bellNotes[i % 8]), 0.6 + 0.1 * (i % 3), (i % 2 ? 0.4 : -0.4), 0.8});
    const Section& outro = sectionNamed("outro");
    for (int i = 0; outro.startBeat + i * 2 < outro.endBeat; ++i)
        bells.notes.push_back({beatTime(outro.startBeat + i * 2.0), 0.5, double(bellNotes[(i + 3) % 8]), 0.5, (i % 2 ? -0.4 : 0.4), 0.6});

    // The last chord rings out over the closing wipe.
    const Section& end = sectionNamed("end");
    for (const int note : {50, 57, 62, 65, 69})
        pads.notes.push_back({beatTime(end.startBeat), 4.0, double(note + 12), 0.8, 0, 0.25});

    // A crash marks every cue at its exact moment, which the tempo map has made a beat, so
    // that the cue is the strongest onset around it; the quiet sections get softer ones.
    const std::pair<double, double> crashAtCue[] = {{8, 0.6},  {21, 1.0},  {60, 0.7},    {75.25, 1.0}, {88, 0.8},  {106, 1.0},
                                                   {113.1, 1.0}, {122, 0.9}, {133, 0.6}, {145, 1.0},   {181, 1.0}, {215, 0.7}};
    for (const auto& [cue, level] : crashAtCue) crashes.notes.push_back({showTimeAtScene(cue), 3, 0, level});
    impacts.notes.push_back({showTimeAtScene(8), 2, 0, 0.5, 0, 0.0});       // the opening: a deep breath, no mids
    impacts.notes.push_back({showTimeAtScene(75.25), 2, 0, 0.7, 0, 0.6});
    impacts.notes.push_back({showTimeAtScene(106), 2, 0, 0.8, 0, 0.7});
    impacts.notes.push_back({showTimeAtScene(113.1), 3, 0, 0.9, 0, 1.6});   // the flash: a heavy 300 Hz body
    impacts.notes.push_back({showTimeAtScene(145), 2, 0, 0.8, 0, 0.7});
    impacts.notes.push_back({showTimeAtScene(181), 2, 0, 0.8, 0, 0.7});

    // Risers lead into the big entrances and stop at the breath before them.
    for (const auto& [from, to] : {std::pair{66.0, 75.25}, std::pair{101.0, 106.0}, std::pair{139.0, 145.0}, std::pair{176.0, 181.0}}) {
        const double start = showTimeAtScene(from), stop = beatTime(beatAtScene(to) - 1);
        risers.notes.push_back({start, stop - start, 0, 1.0});
    }

    // The two heaviest tracks are split in halves so that they render in parallel.
    auto split = [](Track& whole) {
        Track other = whole;
        other.name += " (2)";
        other.notes.clear();
        std::vector<Note> kept;
        for (size_t i = 0; i < whole.notes.size(); ++i) (i % 2 ? other.notes : kept).push_back(whole.notes[i]);
        whole.notes = kept;
        return other;
    };
    pads.duck = 0.45;
    plucks.duck = 0.3;
    Track pads2 = split(pads), plucks2 = split(plucks);
    return {pads, pads2, plucks, plucks2, leads, kicks, hits, snares, hats, opens, crashes, impacts, bass, bells, risers, sparks, pulses};
}
