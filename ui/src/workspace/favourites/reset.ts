import { favouritesActions } from "./favouritesStore";
import { recentsActions } from "./recentsStore";
import { resetActiveTabs } from "./tabsSeam";

export function resetFavouritesAndRecents(): void {
  favouritesActions.reset();
  recentsActions.reset();
  resetActiveTabs();
}
