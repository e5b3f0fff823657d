#include "tweakactions/substitute.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel {
namespace {

// Expected results checked against Python's str.format with the same facts.
TEST(Sub, TemplateTable) {
  const MachineFacts ctx = simulated_facts();
  struct Case {
    const char* text;
    std::optional<std::string> want;  // nullopt: a template error
  } cases[] = {
      {R"({ram_kb})", R"(33554432)"},
      {R"({product} {display_version})", R"(Windows 11 24H2)"},
      {R"({win11})", R"(True)"},
      {R"({build:x})", R"(65f4)"},
      {R"({build:,})", R"(26,100)"},
      {R"({win11:6})", R"(     1)"},
      {R"(bcdedit /set {current} recoveryenabled no)",
       R"(bcdedit /set {current} recoveryenabled no)"},
      {R"(Get-AppxPackage | ForEach-Object { $_.Name })",
       R"(Get-AppxPackage | ForEach-Object { $_.Name })"},
      {R"({product} {current})", R"({product} {current})"},
      {R"({})", R"({})"},
      {R"({0})", R"({0})"},
      {R"({Product})", R"({Product})"},
      {R"({{product}})", R"({product})"},
      {R"(a } b)", R"(a } b)"},
      {R"(} {product})", std::nullopt},
      {R"(x { y { z } })", std::nullopt},
      {R"(end {)", std::nullopt},
      {R"({product:d})", std::nullopt},
      {R"({build:#x})", R"(0x65f4)"},
      {R"({build:08.2f})", R"(26100.00)"},
      {R"({build:_})", R"(26_100)"},
      {R"({build:_x})", R"(65f4)"},
      {R"({build:+})", R"(+26100)"},
      {R"({build: d})", R"( 26100)"},
      {R"({build:>10})", R"(     26100)"},
      {R"({build:*^11})", R"(***26100***)"},
      {R"({build:010,})", R"(00,026,100)"},
      {R"({build:08,})", R"(0,026,100)"},
      {R"({product:>12})", R"(  Windows 11)"},
      {R"({product:.3})", R"(Win)"},
      {R"({product:_<12.7})", R"(Windows_____)"},
      {R"({product:05})", R"(Windows 11)"},
      {R"({edition!r})", R"('Professional')"},
      {R"({edition!a:>16})", R"(  'Professional')"},
      {R"({build:e})", R"(2.610000e+04)"},
      {R"({build:%})", R"(2610000.000000%)"},
      {R"({build:g})", R"(26100)"},
      {R"({build:b})", R"(110010111110100)"},
      {R"({build:#o})", R"(0o62764)"},
      {R"({build:c})", R"(旴)"},
      {R"({win11:d})", R"(1)"},
      {R"({home:+})", R"(+0)"},
      {R"({build:{ubr}})", R"(26100)"},
      {R"({product:>{build:.0}})", std::nullopt},
      {R"({ram_kb:n})", R"(33554432)"},
      {R"({build:X})", R"(65F4)"},
      {R"({build:#X})", R"(0X65F4)"},
      {R"({build:=+9})", R"(+   26100)"},
      {R"({product:=5})", std::nullopt},
      {R"({product:+})", std::nullopt},
      {R"({build:.2})", std::nullopt},
      {R"({build:,x})", std::nullopt},
      {R"({build:,_})", std::nullopt},
      {R"({build:_,})", std::nullopt},
      {R"({product:,})", std::nullopt},
      {R"({build)", std::nullopt},
      {R"({build!})", std::nullopt},
      {R"({build!x})", std::nullopt},
      {R"({build!r})", R"(26100)"},
      {R"({build.x})", std::nullopt},
      {R"({missing.x})", R"({missing.x})"},
      {R"({0.x} {build.x})", R"({0.x} {build.x})"},
      {R"({missing} {)", R"({missing} {)"},
      {R"({ {product})", std::nullopt},
      {R"({build:{missing}})", R"({build:{missing}})"},
      {R"({build:{ubr:{ubr}}})", std::nullopt},
      {R"({build:xx})", std::nullopt},
      {R"({build:0>9_})", R"(00026_100)"},
      {R"(ram {ram_kb:,} KB)", R"(ram 33,554,432 KB)"},
      {R"({build:^#12_b})", R"(0b110_0101_1111_0100)"},
      {R"({win11})", R"(True)"},
      {R"({admin:})", R"(True)"},
      {R"({build:})", R"(26100)"},
      {R"({product!s:^14})", R"(  Windows 11  )"},
      {R"({ubr:d})", R"(0)"},
      {R"({ubr:03})", R"(000)"},
      {R"(}})", R"(}})"},
      {R"({{)", R"({)"},
      {R"({build:.})", std::nullopt},
      {R"({build:1.2.3})", std::nullopt},
      {R"(a}}b{product}c)", R"(a}bWindows 11c)"},
      {R"({build!s:})", R"(26100)"},
      {R"({build!sx})", std::nullopt},
      {R"({product:é^14})", R"(ééWindows 11éé)"},
      {R"({build:z})", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(_sub(c.text, ctx), *c.want) << c.text;
    } else {
      EXPECT_THROW(_sub(c.text, ctx), TemplateError) << c.text;
    }
  }
}

TEST(Sub, ErrorNamesProblemAndText) {
  try {
    _sub("} {product}", simulated_facts());
    FAIL();
  } catch (const TemplateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Bad placeholder template (Single '}' encountered in format string) in: "
              "} {product}");
  }
}

TEST(Sub, TextWithoutOpeningBraceIsUntouched) {
  const std::string long_text(5000, '}');
  EXPECT_EQ(_sub(long_text, simulated_facts()), long_text);
  EXPECT_EQ(_sub("", simulated_facts()), "");
}

// Display texts: each field on its own, an unknown name kept as written.
TEST(Fmt, FieldTable) {
  const MachineFacts ctx = simulated_facts();
  struct Case {
    const char* text;
    std::optional<std::string> want;  // nullopt: a template error
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"Stay on {product} {display_version} (no feature update)",
       "Stay on Windows 11 24H2 (no feature update)"},
      {"{product} {current}", "Windows 11 {current}"},
      {R"(HKCR\CLSID\{0DB7E03F-FC29-4DC6-9020-FF41B59E513A} on {product})",
       R"(HKCR\CLSID\{0DB7E03F-FC29-4DC6-9020-FF41B59E513A} on Windows 11)"},
      {"{win11} {home} {ram_kb} {build}", "True False 33554432 26100"},
      {"{Product} { product}", "{Product} { product}"},
      {"{{product}} {{current}}", "{product} {current}"},
      {"{{{product}}}", "{Windows 11}"},
      {"{product:>12}|{nope:>8}|", "  Windows 11|  {nope}|"},
      {"{nope!r}", "'{nope}'"},
      {"{}", std::nullopt},
      {"{0}", std::nullopt},
      {"{product} {1}", std::nullopt},
      {"a } b", std::nullopt},
      {"x}", std::nullopt},
      {"end {", std::nullopt},
      {"{product", std::nullopt},
      {"{a{b}}", std::nullopt},
      {"{nope.attr}", std::nullopt},
      {"@{Pkg=1}", "@{Pkg=1}"},
  };
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(fmt(c.text, ctx), *c.want) << c.text;
    } else {
      EXPECT_THROW(fmt(c.text, ctx), TemplateError) << c.text;
    }
  }
}

}  // namespace
}  // namespace vantrel
