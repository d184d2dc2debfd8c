#include "tables/analytics/TBLQelMetaObjectEvent.h"

#include "core/StrList.h"
#include "entity/ColumnValue.h"

void CTBLQelMetaObjectEvent::ParseBoundingBox(Box& box, FrameSize& frame) const
{
    CStrList pieces;
    const int count = pieces.Split(GetBoundingBox(), ",");
    if (count >= 4) {
        box = {CColumnValue::ParseInt(pieces[0]), CColumnValue::ParseInt(pieces[1]), CColumnValue::ParseInt(pieces[2]),
               CColumnValue::ParseInt(pieces[3])};
    }
    if (count >= 6) {
        frame = {CColumnValue::ParseInt(pieces[4]), CColumnValue::ParseInt(pieces[5])};
    }
}
