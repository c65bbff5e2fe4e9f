export { FavouriteStar, type FavouriteStarProps } from "./FavouriteStar";
export { FavouritesPanel } from "./FavouritesPanel";
export { ancestorNames, itemName, listedItems, sortedByName } from "./favouriteItems";
export { favouritesActions, useFavouritesStore, useIsFavourite, type FavouritesSource } from "./favouritesStore";
export { RECENTS_LIMIT, recentsActions, useRecents, useRecentsStore } from "./recentsStore";
export { openAndSendItemTab, openItemTab, useActiveTabId } from "./tabsSeam";
export { useWorkbenchFavourites } from "./useWorkbenchFavourites";

