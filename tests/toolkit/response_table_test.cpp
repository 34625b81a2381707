#include "toolkit/response_table.h"

#include <gtest/gtest.h>

#include "toolkit/messages.h"

#include <string>
#include <vector>

namespace {

// Notes which response took which number.
class Recorder {
 public:
  void First(TMessage& msg) { calls.push_back("first " + std::to_string(msg.WParam)); }
  void Second(TMessage& msg) { calls.push_back("second " + std::to_string(msg.WParam)); }

  std::vector<std::string> calls;
};

TEST(ResponseTableTest, EachRouteAndNumberReachesItsResponseAndARangeTakesItsNumbersOnly) {
  static constexpr ResponseEntry<Recorder> kResponses[] = {
      OnMessage(0x0100, &Recorder::First),
      OnCommands(2001, 4, &Recorder::Second),
      OnCommand(2005, &Recorder::First),
      OnChild(7, &Recorder::Second),
  };
  const struct {
    ResponseRoute route;
    UINT number;
    const char* taken;  // the response's note, or "" when the table names no response
  } cases[] = {
      {ResponseRoute::Message, 0x0100, "first"},   {ResponseRoute::Command, 0x0100, ""},
      {ResponseRoute::Command, 2000, ""},          {ResponseRoute::Command, 2001, "second"},
      {ResponseRoute::Command, 2004, "second"},    {ResponseRoute::Command, 2005, "first"},
      {ResponseRoute::Command, 2006, ""},          {ResponseRoute::Message, 2002, ""},
      {ResponseRoute::Child, 7, "second"},         {ResponseRoute::Child, 2001, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "route " << static_cast<int>(c.route) << ", number " << c.number);
    Recorder recorder;
    TMessage msg;
    msg.WParam = c.number;
    const bool responded = Respond(recorder, kResponses, c.route, c.number, msg);
    EXPECT_EQ(responded, std::string(c.taken) != "");
    EXPECT_EQ(recorder.calls, responded ? std::vector<std::string>{std::string(c.taken) + " " + std::to_string(c.number)}
                                        : std::vector<std::string>{});
  }
}

TEST(MessageViewsTest, EachViewDecodesItsMessagesParameters) {
  TMessage key;
  key.WParam = VK_NEXT;
  key.LParam = MAKELPARAM(4, 0x1234);
  EXPECT_EQ(TKeyView(key).Key, static_cast<UINT>(VK_NEXT));
  EXPECT_EQ(TKeyView(key).Repeat, 4);

  TMessage click;
  click.LParam = MAKELPARAM(640, 65535);
  EXPECT_EQ(TPointView(click).X, 640);
  EXPECT_EQ(TPointView(click).Y, 65535) << "client coordinates are 16-bit words";

  TMessage close;
  close.WParam = SC_CLOSE | 0x0002;  // the low bits the system keeps for itself
  EXPECT_EQ(SysCommandOf(close), SC_CLOSE);

  TMessage command;
  command.WParam = MAKELPARAM(2002, ACCELERATOR_COMMAND);
  EXPECT_EQ(CommandIdOf(command), 2002u);

  TMessage activate;
  for (const WORD state : {WA_INACTIVE, WORD{1}, WORD{2}}) {
    SCOPED_TRACE(state);
    activate.WParam = MAKELPARAM(state, 1);
    EXPECT_EQ(IsActivation(activate), state != WA_INACTIVE);
  }
}

}  // namespace
