export { DeepLinkListener, routeDeepLink } from "./DeepLinkListener";
export { parseSharedItemLink, sharedItemWebLink } from "./linkKinds";
export { PENDING_LINK_KEY, setPendingLink, usePendingLinkStore } from "./pendingLinkStore";
