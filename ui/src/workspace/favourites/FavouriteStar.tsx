import type { KeyboardEvent, MouseEvent } from "react";
import { Star } from "lucide-react";
import { cx } from "../../shared/ui/classNames";
import { IconButton } from "../../shared/ui/IconButton";
import { favouritesActions, useIsFavourite } from "./favouritesStore";

export interface FavouriteStarProps {
  itemId: string;
  testId?: string;
}

/** The star that adds an item to the user's favourites or takes it out; a click goes no further than the star. */
export function FavouriteStar({ itemId, testId = `tree-star-${itemId}` }: FavouriteStarProps) {
  const on = useIsFavourite(itemId);
  const toggle = (event: MouseEvent) => {
    event.stopPropagation();
    void favouritesActions.toggle(itemId);
  };
  // Enter and Space press the star, not the row around it.
  const keepKeys = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") event.stopPropagation();
  };
  return (
    <IconButton
      label={on ? "Remove from favourites" : "Add to favourites"}
      icon={<Star size={14} fill={on ? "currentColor" : "none"} aria-hidden="true" />}
      className={cx("vl-fav-star", on && "vl-fav-star-on")}
      aria-pressed={on}
      data-testid={testId}
      onClick={toggle}
      onKeyDown={keepKeys}
    />
  );
}
