import { lazyNamed, preloadParts } from "../shared/ui/lazyPart";

/**
 * A screen whose code is read when it is first shown, or earlier by `preloadScreens`; start-up
 * then reads only what the first screen needs. A route change to a screen still loading keeps
 * the current screen until it is there (route changes are transitions).
 */
export const lazyScreen = lazyNamed;

/** Reads every lazy screen's code and the lazy parts of the screens, so none is waited for when the user goes there. */
export const preloadScreens = preloadParts;
