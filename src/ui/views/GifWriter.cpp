#include "ui/views/GifWriter.h"

#include <QIODevice>

#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kMaxColours = 256;

// The colour histogram has 6 bits a channel: colours a few steps apart can still get palette entries of their own.
// Each bin keeps the exact sums of its pixels, so that a palette colour is the true mean of the pixels it stands
// for and a flat area keeps its colour.
constexpr int kBinBits = 6;
constexpr int kBinSide = 1 << kBinBits;
constexpr int kBinShift = 8 - kBinBits;
constexpr int kBinWidth = 1 << kBinShift;
constexpr size_t kBinCount = size_t(kBinSide) * kBinSide * kBinSide;

size_t BinIndex(int r, int g, int b)
{
    return (size_t(r) * kBinSide + size_t(g)) * kBinSide + size_t(b);
}

size_t BinOf(QRgb colour)
{
    return BinIndex(qRed(colour) >> kBinShift, qGreen(colour) >> kBinShift, qBlue(colour) >> kBinShift);
}

int Channel(QRgb colour, int channel)
{
    return channel == 0 ? qRed(colour) : channel == 1 ? qGreen(colour) : qBlue(colour);
}

struct Totals {
    uint64_t count = 0;
    std::array<uint64_t, 3> sum{};

    void Add(const Totals& other)
    {
        count += other.count;
        for (int c = 0; c < 3; ++c) {
            sum[c] += other.sum[c];
        }
    }
    // |sum|^2 / count: the larger it is for two halves together, the less their pixels stray from their means.
    double Weight() const
    {
        double squared = 0;
        for (const uint64_t s : sum) {
            squared += double(s) * double(s);
        }
        return count == 0 ? 0.0 : squared / double(count);
    }
};

struct Bin : Totals {
    uint64_t squares = 0;
};

// A box of histogram bins (bounds inclusive, per channel), shrunk to the bins that hold pixels.
struct Box {
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    Totals totals;
    double error = 0;  // the squared distances of its pixels from their mean, summed
    bool splittable = false;
};

// Chooses the palette by cutting the colour space into boxes: again and again the box whose pixels stray most
// from their mean is cut in two where the two halves stray least.
class PaletteChooser {
public:
    explicit PaletteChooser(const QImage& rgb) : m_bins(kBinCount)
    {
        for (int y = 0; y < rgb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                Bin& bin = m_bins[BinOf(line[x])];
                ++bin.count;
                for (int c = 0; c < 3; ++c) {
                    const int v = Channel(line[x], c);
                    bin.sum[c] += uint64_t(v);
                    bin.squares += uint64_t(v * v);
                }
            }
        }
    }

    std::vector<QRgb> Choose(int colours) const
    {
        Box all;
        all.hi = {kBinSide - 1, kBinSide - 1, kBinSide - 1};
        Measure(all);
        std::vector<Box> boxes;
        if (all.totals.count > 0) {
            boxes.push_back(all);
        }
        while (boxes.size() < size_t(colours)) {
            Box* worst = nullptr;
            for (Box& box : boxes) {
                if (box.splittable && (worst == nullptr || box.error > worst->error)) {
                    worst = &box;
                }
            }
            if (worst == nullptr) {
                break;
            }
            Box second;
            if (!Split(*worst, second)) {
                worst->splittable = false;
                continue;
            }
            boxes.push_back(second);
        }
        std::vector<QRgb> palette;
        for (const Box& box : boxes) {
            const uint64_t n = box.totals.count;
            const auto mean = [&](int c) { return int((box.totals.sum[c] + n / 2) / n); };
            palette.push_back(qRgb(mean(0), mean(1), mean(2)));
        }
        return palette;
    }

private:
    template <typename Visit>
    void ForEachBin(const Box& box, Visit visit) const
    {
        for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
            for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const Bin& bin = m_bins[BinIndex(r, g, b)];
                    if (bin.count > 0) {
                        visit(std::array<int, 3>{r, g, b}, bin);
                    }
                }
            }
        }
    }

    // The box's totals and error, its bounds shrunk to the bins with pixels.
    void Measure(Box& box) const
    {
        Totals totals;
        uint64_t squares = 0;
        std::array<int, 3> lo{kBinSide, kBinSide, kBinSide};
        std::array<int, 3> hi{-1, -1, -1};
        ForEachBin(box, [&](const std::array<int, 3>& at, const Bin& bin) {
            totals.Add(bin);
            squares += bin.squares;
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], at[c]);
                hi[c] = std::max(hi[c], at[c]);
            }
        });
        box.totals = totals;
        if (totals.count == 0) {
            box.splittable = false;
            return;
        }
        box.lo = lo;
        box.hi = hi;
        box.error = double(squares) - totals.Weight();
        box.splittable = lo != hi;
    }

    // Cuts the box across one channel where the halves' errors add up least; the box keeps the lower half.
    bool Split(Box& box, Box& upper) const
    {
        std::array<std::vector<Totals>, 3> slices;
        for (int c = 0; c < 3; ++c) {
            slices[c].resize(size_t(box.hi[c] - box.lo[c] + 1));
        }
        ForEachBin(box, [&](const std::array<int, 3>& at, const Bin& bin) {
            for (int c = 0; c < 3; ++c) {
                slices[c][size_t(at[c] - box.lo[c])].Add(bin);
            }
        });
        double best = -1;
        int axis = -1;
        int cut = 0;
        for (int c = 0; c < 3; ++c) {
            Totals lower;
            for (size_t i = 0; i + 1 < slices[c].size(); ++i) {
                lower.Add(slices[c][i]);
                Totals rest = box.totals;
                rest.count -= lower.count;
                for (int k = 0; k < 3; ++k) {
                    rest.sum[k] -= lower.sum[k];
                }
                if (lower.count == 0 || rest.count == 0) {
                    continue;
                }
                const double weight = lower.Weight() + rest.Weight();
                if (weight > best) {
                    best = weight;
                    axis = c;
                    cut = box.lo[c] + int(i);
                }
            }
        }
        if (axis < 0) {
            return false;
        }
        upper = box;
        upper.lo[axis] = cut + 1;
        box.hi[axis] = cut;
        Measure(box);
        Measure(upper);
        return true;
    }

    std::vector<Bin> m_bins;
};

// The nearest palette colour of a colour. The entries that can be nearest for some colour of a histogram bin are
// found once per bin (those not farther from the bin than the bin's farthest colour is from the best entry), so
// a pixel is compared with a few entries instead of all.
class NearestColour {
public:
    explicit NearestColour(const std::vector<QRgb>& palette)
        : m_palette(palette), m_first(kBinCount, -1), m_length(kBinCount, 0)
    {
    }

    uint8_t operator()(QRgb colour)
    {
        const size_t bin = BinOf(colour);
        if (m_first[bin] < 0) {
            FindCandidates(bin, colour);
        }
        int best = std::numeric_limits<int>::max();
        uint8_t index = 0;
        const uint8_t* candidates = m_candidates.data() + m_first[bin];
        for (int i = 0; i < m_length[bin]; ++i) {
            const int d = Distance(colour, m_palette[candidates[i]]);
            if (d < best) {
                best = d;
                index = candidates[i];
            }
        }
        return index;
    }

private:
    static int Distance(QRgb a, QRgb b)
    {
        int d = 0;
        for (int c = 0; c < 3; ++c) {
            const int step = Channel(a, c) - Channel(b, c);
            d += step * step;
        }
        return d;
    }

    void FindCandidates(size_t bin, QRgb colour)
    {
        std::array<int, 3> lo{};
        for (int c = 0; c < 3; ++c) {
            lo[c] = Channel(colour, c) & ~(kBinWidth - 1);
        }
        std::vector<int> nearest(m_palette.size());
        int bound = std::numeric_limits<int>::max();
        for (size_t p = 0; p < m_palette.size(); ++p) {
            int near = 0;
            int far = 0;
            for (int c = 0; c < 3; ++c) {
                const int v = Channel(m_palette[p], c);
                const int hi = lo[c] + kBinWidth - 1;
                const int outside = v < lo[c] ? lo[c] - v : v > hi ? v - hi : 0;
                const int across = std::max(v - lo[c], hi - v);
                near += outside * outside;
                far += across * across;
            }
            nearest[p] = near;
            bound = std::min(bound, far);
        }
        m_first[bin] = int32_t(m_candidates.size());
        for (size_t p = 0; p < m_palette.size(); ++p) {
            if (nearest[p] <= bound) {
                m_candidates.push_back(uint8_t(p));
            }
        }
        m_length[bin] = uint16_t(m_candidates.size() - size_t(m_first[bin]));
    }

    const std::vector<QRgb>& m_palette;
    std::vector<int32_t> m_first;
    std::vector<uint16_t> m_length;
    std::vector<uint8_t> m_candidates;
};

struct PalettePicture {
    std::vector<QRgb> palette;
    std::vector<uint8_t> indices;  // a byte a pixel, row after row
};

PalettePicture ReduceColours(const QImage& rgb)
{
    PalettePicture out;
    const int width = rgb.width();
    const int height = rgb.height();
    out.indices.resize(size_t(width) * size_t(height));
    const auto line = [&](int y) { return reinterpret_cast<const QRgb*>(rgb.constScanLine(y)); };
    // A picture of few colours keeps them all exactly.
    std::unordered_map<QRgb, uint8_t> exact;
    const auto fewColours = [&] {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (exact.try_emplace(line(y)[x], uint8_t(exact.size())).second) {
                    if (exact.size() > size_t(kMaxColours)) {
                        return false;
                    }
                    out.palette.push_back(line(y)[x]);
                }
            }
        }
        return true;
    };
    if (fewColours()) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                out.indices[size_t(y) * size_t(width) + size_t(x)] = exact.at(line(y)[x]);
            }
        }
        return out;
    }
    out.palette = PaletteChooser(rgb).Choose(kMaxColours);
    NearestColour nearest(out.palette);
    QRgb last = 0;
    uint8_t lastIndex = nearest(last);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb colour = line(y)[x];
            if (colour != last) {
                last = colour;
                lastIndex = nearest(colour);
            }
            out.indices[size_t(y) * size_t(width) + size_t(x)] = lastIndex;
        }
    }
    return out;
}

// giflib hands its output here; a short write fails the file.
struct GifOutput {
    QIODevice* device = nullptr;
    bool failed = false;
};

int WriteGifBytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* output = static_cast<GifOutput*>(gif->UserData);
    if (output->device->write(reinterpret_cast<const char*>(bytes), length) != length) {
        output->failed = true;
        return 0;
    }
    return length;
}

}  // namespace

bool WriteGifFile(const QImage& picture, QIODevice& device, std::string& error)
{
    if (picture.isNull()) {
        error = "no picture";
        return false;
    }
    // The format's sizes are 16-bit.
    if (picture.width() > 0xFFFF || picture.height() > 0xFFFF) {
        error = "the picture is too large for a GIF file";
        return false;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    PalettePicture reduced = ReduceColours(rgb);
    // A GIF colour table has a power of two of entries, 2 at least.
    int tableSize = 2;
    while (tableSize < int(reduced.palette.size())) {
        tableSize *= 2;
    }
    std::vector<GifColorType> table(size_t(tableSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < reduced.palette.size(); ++i) {
        const QRgb c = reduced.palette[i];
        table[i] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }

    GifOutput output;
    output.device = &device;
    int code = E_GIF_SUCCEEDED;
    GifFileType* gif = EGifOpen(&output, &WriteGifBytes, &code);
    if (gif == nullptr) {
        error = GifErrorString(code);
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(tableSize, table.data());
    const bool haveMap = map != nullptr;
    bool written = haveMap && EGifPutScreenDesc(gif, rgb.width(), rgb.height(), 8, 0, map) == GIF_OK &&
                   EGifPutImageDesc(gif, 0, 0, rgb.width(), rgb.height(), false, nullptr) == GIF_OK;
    GifFreeMapObject(map);
    for (int y = 0; written && y < rgb.height(); ++y) {
        written = EGifPutLine(gif, reduced.indices.data() + size_t(y) * size_t(rgb.width()), rgb.width()) == GIF_OK;
    }
    code = written ? E_GIF_SUCCEEDED : gif->Error;
    // Closing writes the trailer through the output, which notes a failed write.
    EGifCloseFile(gif, nullptr);
    if (output.failed) {
        error = device.errorString().toStdString();
        return false;
    }
    if (!written) {
        error = haveMap ? GifErrorString(code) : "no colour table";
        return false;
    }
    return true;
}
