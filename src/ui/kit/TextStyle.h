#pragma once
// A caption style: font, colours and an optional shadow. Skinned widgets render their captions
// once into transparent pictures with one of the shared styles below.
#include <QString>

class QImage;

class TextStyle {
public:
    // Colours are 0xAARRGGBB; only their red, green and blue bytes are drawn. A shadow colour of 0
    // draws no shadow; the shadow flag grows the picture by the offset so that the shadow fits.
    // With doubleSize the text is drawn at twice the size and halved, and the offsets are kept
    // doubled.
    TextStyle(int pixelSize, const QString& family, bool italic, bool bold, bool doubleSize, unsigned color,
              unsigned shadowColor, bool shadow, int shadowDx, int shadowDy);

    // A new ARGB32 picture of the text (every line, left-aligned), transparent around it.
    QImage renderText(const QString& text) const;

    // A copy with another text colour.
    TextStyle withColor(unsigned color) const;

    int pixelSize() const { return m_pixelSize; }
    const QString& family() const { return m_family; }
    bool italic() const { return m_italic; }
    bool bold() const { return m_bold; }
    bool doubleSize() const { return m_doubleSize; }
    unsigned color() const { return m_color; }
    unsigned shadowColor() const { return m_shadowColor; }
    bool shadow() const { return m_shadow; }
    int shadowDx() const { return m_shadowDx; }
    int shadowDy() const { return m_shadowDy; }

private:
    int m_pixelSize;
    QString m_family;
    bool m_italic;
    bool m_bold;
    bool m_doubleSize;
    unsigned m_color;
    unsigned m_shadowColor;
    bool m_shadow;
    int m_shadowDx;
    int m_shadowDy;
};

// The shared styles, built before main and kept to exit. All are bold "Arial".
extern const TextStyle styleCheckCaption;
extern const TextStyle styleCheckCaptionBright;
extern const TextStyle styleFieldLabel;
extern const TextStyle styleSmallWhiteLabel;
extern const TextStyle styleSectionLabel;
extern const TextStyle styleWindowTitle;
extern const TextStyle stylePromptLabel;
extern const TextStyle styleHeading;
extern const TextStyle styleLargeTitle;
extern const TextStyle styleButtonCaption;
extern const TextStyle styleButtonCaptionLarge;
extern const TextStyle styleButtonCaptionDark;
extern const TextStyle styleSmallButtonCaption;
extern const TextStyle styleSmallButtonCaptionDisabled;
extern const TextStyle styleGoLiveCaption;
extern const TextStyle styleIconButtonCaption;
extern const TextStyle styleIconButtonCaptionLarge;
extern const TextStyle styleIconButtonCaptionGrey;
extern const TextStyle styleTabCaption;
extern const TextStyle styleLostSignal;
extern const TextStyle styleCertified;
extern const TextStyle styleCertifiedHover;
extern const TextStyle styleStatusGreen;
extern const TextStyle styleStatusRed;
extern const TextStyle styleStatusYellow;
