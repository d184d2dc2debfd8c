#include "kovra/SimplePolygon.h"

namespace kovra {

void CSimplePolygon::AddPoint(int32_t x, int32_t y)
{
    if (m_count >= kMaxPoints) {
        return;
    }
    m_points[m_count++] = Point{x, y};
}

}  // namespace kovra
