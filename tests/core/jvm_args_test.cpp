/*
 * Pins down how one string of JVM options becomes a list of arguments. parse_jvm_args first splits
 * the text, honouring double quotes, then drops tokens by their spelling and caps how many
 * survive. Whole vectors are compared, so order and count matter too. The last test runs
 * normalize_config first, since its result must still split the same way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"

namespace tesk::core {
namespace {

using Args = std::vector<std::string>;

TEST(JvmArgsTest, KeepsOnlyOptionsTheLauncherDoesNotSetItself) {
  EXPECT_EQ(parse_jvm_args("-Xmx4G -XX:+UseG1GC \"-Dtesk.greeting=hello world\" --add-opens "
                           "java.base/java.lang=ALL-UNNAMED -jar game.jar"),
            (Args{"-XX:+UseG1GC", "-Dtesk.greeting=hello world"}));

  // Refused options match as case-sensitive prefixes: -cpx falls with -cp, while -XMX4g stays. A
  // token without a leading dash is dropped.
  const std::pair<const char*, bool> tokens[] = {
      {"-Xms512m", false},
      {"-Xmx", false},
      {"-cp", false},
      {"-cpx", false},
      {"-classpath", false},
      {"--class-path", false},
      {"--enable-preview", false},
      {"-Djava.library.path=/x", false},
      {"-jarfile", false},
      {"game.jar", false},
      {"Xss1m", false},
      {"-Xss1m", true},
      {"-XMX4g", true},
      {"-Dcp=1", true},
      {"-Djava.library=1", true},
      {"-", true},
  };
  for (const auto& [token, kept] : tokens) {
    SCOPED_TRACE(token);
    EXPECT_EQ(parse_jvm_args(token), kept ? Args{token} : Args{});
  }
}

TEST(JvmArgsTest, SplitsOnUnicodeWhiteSpaceOutsideQuotes) {
  // Quotes group text and vanish, and a token left empty is dropped. Literals are broken before a
  // "c" because \x80 would otherwise take it as another hex digit.
  const std::pair<std::string, Args> cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"-a\t-b\n-c\xC2\xA0-d\xE3\x80\x80-e", {"-a", "-b", "-c", "-d", "-e"}},
      {"-D\"x y\"=z", {"-Dx y=z"}},
      {"-Da=\"b\xE3\x80\x80"
       "c\"d -e",
       {"-Da=b\xE3\x80\x80"
        "cd",
        "-e"}},
      {"\"\" -a \"\"", {"-a"}},
      {"-Da=\"b c  -Xss1m", {"-Da=b c  -Xss1m"}},  // an unclosed quote runs to the end
      {"-D\xC3\xA9t\xC3\xA9=1", {"-D\xC3\xA9t\xC3\xA9=1"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_jvm_args(text), expected);
  }
}

TEST(JvmArgsTest, KeepsTheFirstThirtyTwoThatPass) {
  // Dropped tokens in between must not use up the limit.
  std::string text;
  Args expected;
  for (int i = 0; i < 40; ++i) {
    // Each round adds three tokens and keeps one. Counting dropped tokens would stop after -Dk9
    // instead of -Dk31.
    text += "-Xmx1g value -Dk" + std::to_string(i) + " ";
    if (i < 32) expected.push_back("-Dk" + std::to_string(i));
  }
  EXPECT_EQ(parse_jvm_args(text), expected);
}

TEST(JvmArgsTest, ATabBetweenTwoFlagsStillSeparatesThemAfterNormalising) {
  Config config = default_config();
  config.jvmArgs = "-Xss1m\t-XX:+UseG1GC";
  const Config normal = normalize_config(config);
  EXPECT_EQ(normal.jvmArgs, "-Xss1m -XX:+UseG1GC");
  EXPECT_EQ(parse_jvm_args(normal.jvmArgs), (Args{"-Xss1m", "-XX:+UseG1GC"}));
}

}  // namespace
}  // namespace tesk::core
