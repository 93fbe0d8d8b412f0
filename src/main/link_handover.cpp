/*
 * Carries out the navigation policy's verdicts: the handler judges each request, passes the URL to
 * the target the verdict names, and tells the shell whether the window goes ahead.
 */
#include "corvane/main/link_handover.h"

#include <string>
#include <utility>

namespace corvane::main {

// A target that is not set is skipped silently. Only ask_user leaves the switch and needs the
// external link service.
void hand_over(Handover handover, const corvane::url::Url& url, const LinkTargets& targets) {
  switch (handover) {
    case Handover::none:
      return;
    case Handover::browser:
    case Handover::default_handler:
      // Whether the program could take it or not, the window never shows the URL.
      if (targets.open) targets.open(url.href(), {});
      return;
    case Handover::deep_link:
      if (targets.deep_link) targets.deep_link(url);
      return;
    case Handover::ask_user:
      break;
  }
  corvane::shell::ExternalLinkService* links = targets.external ? targets.external() : nullptr;
  if (links == nullptr) return;
  const std::string scheme(url.scheme());
  const std::optional<std::string> program = links->handler_name(scheme);
  if (!program) {
    links->tell_no_handler(scheme);
    return;
  }
  // The callback owns copies of the opener and the URL, so it does not depend on this call's
  // references when the answer comes.
  links->ask(url.href(), *program, [open = targets.open, href = url.href()](bool agreed) {
    if (agreed && open) open(href, {});
  });
}

corvane::shell::NavigationHandler make_navigation_handler(
    corvane::config::NavigationSettings settings, std::vector<std::string> own_schemes,
    LinkTargets targets) {
  return [settings = std::move(settings), own_schemes = std::move(own_schemes),
          targets = std::move(targets)](const corvane::shell::NavigationRequest& request) {
    const NavigationVerdict verdict = judge_navigation(request, settings, own_schemes);
    // Independent of go_ahead: a failed load outside the allowed pages both goes ahead and hands
    // its web URL to the browser.
    hand_over(verdict.handover, request.url, targets);
    return verdict.go_ahead;
  };
}

}  // namespace corvane::main
