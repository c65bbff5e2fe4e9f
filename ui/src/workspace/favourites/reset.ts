import { favouritesActions } from "./favouritesStore";
import { recentsActions } from "./recentsStore";

export function resetFavouritesAndRecents(): void {
  favouritesActions.reset();
  recentsActions.reset();
}
