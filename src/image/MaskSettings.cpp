/*
 * A new view's settings start by painting the image and by extending masks.
 */
#include "MaskSettings.h"

MaskSettings::MaskSettings() : m_i_PaintMode(PaintImage), m_i_DrawMode(DrawExtend) {}
