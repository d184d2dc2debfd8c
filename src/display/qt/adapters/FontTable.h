#pragma once
// The display adapters' fonts: the font table by key, the per-channel OSD fonts and text measuring.
// Entries are immutable once made and shared with the draws that use them, so that changing a font
// never frees one a draw is using.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// What one text draw uses.
struct TextStyle {
    std::shared_ptr<const QFont> font;
    QColor text;
    QColor back;
};

class CFontTable {
public:
    CFontTable();

    // Sizes are points; a font is made at points x 0.625 / 72 x 96 x scale pixels.
    void SetDpiScale(double scale);

    // Font 1 in the face and size, and the fixed table: the accelerated adapter's, or the raster adapter's
    // (`raster`).
    void CreateFonts(const char* face, int size, bool raster = false);
    void ReleaseFonts();
    // `expanded`: the font in its expanded stretch (the accelerated adapter's fonts set by the owner).
    void SetFont(int key, const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType,
                 bool expanded = false);
    void SetCaptionFont(const char* face, int size, int weightType);
    // The key's font made anew (size clamped to 5-100); its colours stay.
    void SetFontFace(int key, const char* face, int size, int weightType, bool italic);
    int GetFontSize(int key) const;
    bool SetChannelFont(int channel, const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType,
                        bool expanded = false);
    void ReleaseChannelFonts();

    // The key's font and colours, each taken from key 1 when the key has none. False when either is missing.
    bool Resolve(int key, TextStyle* style) const;
    // The key's font (or key 1's). Null when neither has one.
    std::shared_ptr<const QFont> ResolveFont(int key) const;
    bool ResolveChannel(int channel, TextStyle* style) const;
    // The key's text and back colours as stored, whether set or not.
    void Colours(int key, QColor* text, QColor* back) const;
    // Changes whenever SetFont changed an entry, so that cached layouts are made again.
    uint64_t Generation() const;

    // Width (trailing blanks included) of the widest line and the height of one line, cached by font
    // and text.
    QSizeF Measure(const QFont& font, const QString& text);

    // 1 -> 600, 2 -> 700, 3 -> 900, else 400.
    static int Weight(int weightType);
    // A font of the face at `pixels` pixels and a CSS weight.
    static QFont MakeFont(const char* face, double pixels, int weight);

private:
    struct Entry {
        int size = 0;
        uint32_t text = 0x00FFFFFF;
        uint32_t back = 0;
        bool brushes = false;  // text and back colours were set for this entry
        std::shared_ptr<const QFont> font;
    };
    std::shared_ptr<const QFont> MakePointFont(const char* face, int size, int weight, bool italic = false,
                                               bool expanded = false) const;
    Entry Lookup(int key) const;

    mutable std::mutex m_lock;
    std::map<int, Entry> m_fonts;
    std::map<int, TextStyle> m_channelFonts;
    double m_dpiScale = 1.0;
    uint64_t m_generation = 1;

    std::mutex m_measureLock;
    std::unordered_map<std::string, QSizeF> m_measured;
    QImage m_measureDevice;  // 96 dpi, like the frames text is drawn on
};
