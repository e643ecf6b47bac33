#ifndef TESSEL_MASKSETTINGS_H
#define TESSEL_MASKSETTINGS_H

// Per view: where the painting tools paint and how painting changes a mask.
class MaskSettings
{
public:
    enum { PaintImage = 0, PaintSafetyMask = 1, PaintSelectionMask = 2 };
    enum { DrawExtend = 0, DrawReduce = 1 };

    MaskSettings();

    int GetPaintMode() const { return m_i_PaintMode; }
    void SetPaintMode(int mode) { m_i_PaintMode = mode; }
    int GetDraw() const { return m_i_DrawMode; }
    void SetDraw(int mode) { m_i_DrawMode = mode; }

private:
    int m_i_PaintMode;
    int m_i_DrawMode;
};

#endif
