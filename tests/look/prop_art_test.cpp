// Every prop of the props' table that the content tags has its paint function in the look, and
// the look draws no tag the table does not know: a new row without its drawing fails here.
#include "look/PropArt.h"
#include "play/Props.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sb {
namespace {

TEST(PropArt, EachTaggedPropHasAPaintFunctionAndEachPaintFunctionAProp) {
    const look::PropPainters& painters = look::propPainters();
    std::set<std::string> tags;
    for (const PropKind& kind : kProps) {
        if (kind.tag.empty()) continue;
        tags.emplace(kind.tag);
        EXPECT_TRUE(painters.count(kind.tag)) << "no paint function for the prop tagged " << kind.tag;
    }
    for (const auto& [tag, paint] : painters) {
        EXPECT_TRUE(tags.count(std::string(tag))) << "the look paints '" << tag << "', which is no prop";
        EXPECT_NE(paint, nullptr) << tag;
    }
}

} // namespace
} // namespace sb
